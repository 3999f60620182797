/*
 * Drives the world's server side through script stubs on the table `w` and checks the C++ objects
 * afterwards. Objects are made first, then queued, and count as part of the world once a take-in
 * has run. The first test lets player creation do that take-in, the second a whole server step.
 */
#include "WorldTestHelpers.h"

#include <Game/Script/GameLua.h>

TEST_F(WorldTest, Server_CreatePlayerObjectMakesClient0TheLocalPlayer)
{
    GameObject* ship = MakeObject("Ann", Point3Vexo(), nullptr, ObjType_Player);
    GameLuaTrack(ship, GameLuaKind::Object);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ship->luaRef);
    lua_setglobal(L, "shipTable");
    // The stub keeps its arguments in a global and hands back the ship's own Lua table, so the
    // call must find its way from that table to the queued C++ object.
    Run("function w.CreatePlayer(self, client, name, team, class) "
        "  asked = string.format('%d %s %d %s', client, name, team, class) "
        "  return shipTable end");
    world->QueueCreatedObject(ship); // what the script's class would do
    EXPECT_EQ(world->CreatePlayerObject(0, "Ann", 2, "Ship_Wasp"), ship);
    lua_getglobal(L, "asked");
    EXPECT_STREQ(lua_tostring(L, -1), "0 Ann 2 Ship_Wasp");
    lua_pop(L, 1);
    EXPECT_TRUE(ship->GetFlag(OBJF_PLAYER));
    EXPECT_EQ(ship->iClient, 0);
    EXPECT_TRUE(ship->IsValid());
    EXPECT_EQ(world->GetPlayer1(), ship);
    EXPECT_EQ(world->GetPlayerState(), 2);
    EXPECT_EQ(game->pendingMessages.size(), 1u);

    Run("function w.CreatePlayer() return nil end");
    EXPECT_EQ(world->CreatePlayerObject(1, "Bob", 1, "Ship_Wasp"), nullptr);
    EXPECT_EQ(world->CreatePlayerObject(17, "Eve", 1, "Ship_Wasp"), nullptr) << "no such client";
}

TEST_F(WorldTest, Server_AStepMovesObjectsAndTakesInAndRemovesAtItsEnd)
{
    ASSERT_TRUE(InitGrid(8, 8, 4, 64));
    Run("w.gravity = -3");
    GameObject* drifter = MakeObject("drifter", Point3Vexo(), nullptr, ObjType_Powerup);
    drifter->velMove = Point3Vexo(60, 0, 0);
    Enter(drifter);
    GameObject* doomed = MakeObject("doomed", Point3Vexo(), nullptr, ObjType_Powerup);
    Enter(doomed);
    GameObject* newcomer = MakeObject("newcomer", Point3Vexo(), nullptr, ObjType_Powerup);
    world->QueueCreatedObject(newcomer);
    world->DiesObject(doomed);
    game->matchRunning = true;
    game->frameSeconds = 0.5f;
    world->ServerLive();
    // A speed of 60 over a step of 0.5 s gives 30.
    EXPECT_NEAR(drifter->GetPos().x, 30, 1e-3f);
    EXPECT_EQ(world->gravity, Point3Vexo(0, 0, -3));
    EXPECT_TRUE(newcomer->IsValid());
    EXPECT_FALSE(doomed->IsValid());
    // Drifter and newcomer remain; doomed has left the count.
    EXPECT_EQ(world->NumObjs(), 2);
}
