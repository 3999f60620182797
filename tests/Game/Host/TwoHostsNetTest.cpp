// A server world and a client world in one process, each on its own host
// (script state, game, transport), replicating over a loopback connection.
#include <Game/Host/GameHost.h>
#include <Game/Match/Game.h>
#include <Game/Net/Network.h>
#include <Game/Session/MatchFlow.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/DataPath.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A port the system has free on loopback now (type: SOCK_STREAM or SOCK_DGRAM).
int FreePort(int type)
{
    const int s = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// The index of the object named name in the world's list; -1: none.
int IndexNamed(World* world, const char* name)
{
    for (int i = 0; world && i < world->NumObjs(); ++i)
        if (const GameObject* obj = world->GetObj(i); obj && std::strcmp(obj->name, name) == 0)
            return i;
    return -1;
}

GameObject* FindNamed(World* world, const char* name)
{
    const int index = IndexNamed(world, name);
    return index >= 0 ? world->GetObj(index) : nullptr;
}

class TwoHostsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!TimeSystem::instance)
            TimeSystem::Create();
        AddDataDir(Str(ZENDRAK_BUILT_DATA_DIR));
    }

    void TearDown() override
    {
        // The client gives back its libraries' marks first: the server's
        // were taken before them.
        client.Shutdown();
        server.Shutdown();
    }

    // The start-up sequence with the settings of the test's machine.
    void Boot(GameHost& host, const std::string& settings)
    {
        ASSERT_TRUE(host.OpenScripts());
        ASSERT_EQ(LuaDoString(host.Script(),
                              ("cfg = { music = 0, net_timeout = 10, " + settings + " }").c_str(), "=test"),
                  LUA_OK);
        host.MakeGame();
        ASSERT_TRUE(host.RunStartupScript());
    }

    void RunOn(GameHost& host, const char* chunk)
    {
        HostScope scope(host);
        ASSERT_EQ(LuaDoString(host.Script(), chunk, "=test"), LUA_OK) << chunk;
    }

    // Steps both hosts (a frame each, as their loops would) until done()
    // holds or five seconds pass.
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            server.Step();
            client.Step();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // A server of ELIMINATE on Arena and a client joined to it over
    // loopback, each host with its own settings.
    void ServeAndJoin(const std::string& serverSettings, const std::string& clientSettings)
    {
        const int gamePort = FreePort(SOCK_STREAM);
        const int lanPort = FreePort(SOCK_DGRAM);
        ASSERT_GT(gamePort, 0);
        ASSERT_GT(lanPort, 0);
        const std::string ports =
            "net_port = " + std::to_string(gamePort) + ", net_lan_port = " + std::to_string(lanPort) + ", ";
        // Levels are named as scripts name files: on the data search path.
        const Str level("Levels/Arena.lua");
        Boot(server, ports +
                         "net_machine_type = 1, game_type = 2, net_game_name = 'TwoHosts', "
                         "net_broadcast = '127.255.255.255', " +
                         serverSettings);
        ASSERT_TRUE(server.StartMatch(level));
        Boot(client, ports + "net_machine_type = 0, net_server_address = '127.0.0.1', " + clientSettings);
        // While the client waits for its id, the server's frames go on: both
        // hosts share this thread.
        client.GetGame()->network->waitPump = [this] {
            HostScope scope(server);
            server.Step();
            return true;
        };
        ASSERT_TRUE(client.StartMatch(level));
    }

    GameHost server;
    GameHost client;
};

TEST_F(TwoHostsTest, ServerWorldReplicatesCreatedMovedAndDestroyedObjectToClientWorld)
{
    ServeAndJoin("player_name = 'Host'", "player_name = 'Guest'");
    if (HasFatalFailure())
        return;
    Game& serverGame = *server.GetGame();
    ASSERT_TRUE(serverGame.isServer);
    ASSERT_NE(serverGame.world, nullptr);
    Game& clientGame = *client.GetGame();
    EXPECT_FALSE(clientGame.isServer);
    EXPECT_GE(clientGame.network->localClientId, 1);
    // Two worlds, two script states: each host's script names its own.
    EXPECT_NE(server.Script(), client.Script());
    EXPECT_NE(serverGame.world, clientGame.world);
    EXPECT_EQ(GameHost::Of(server.Script()), &server);
    EXPECT_EQ(GameHost::Of(client.Script()), &client);

    // Created on the server, it appears in the client's world.
    RunOn(server, "w.mover = new(Drifter, 'Mover', 0, 0, 60, 1, 0, 40, 0); w.mover:AddToWorld()");
    ASSERT_TRUE(StepUntil([&] { return FindNamed(clientGame.world, "Mover") != nullptr; }))
        << "the creation never reached the client";
    GameObject* onServer = FindNamed(serverGame.world, "Mover");
    ASSERT_NE(onServer, nullptr);
    const GameObject* onClient = FindNamed(clientGame.world, "Mover");
    EXPECT_EQ(IndexNamed(serverGame.world, "Mover"), IndexNamed(clientGame.world, "Mover"))
        << "an object has one index on every machine";

    // Moved on the server, the client's copy follows.
    const Point3Vexo start = onClient->GetPos();
    ASSERT_TRUE(StepUntil([&] {
        GameObject* copy = FindNamed(clientGame.world, "Mover");
        return copy && (copy->GetPos() - start).Length() > 10.0f;
    })) << "the client's copy did not move";
    EXPECT_NEAR(FindNamed(clientGame.world, "Mover")->GetPos().y, onServer->GetPos().y, 15.0f);

    // Destroyed on the server, it leaves the client's world.
    RunOn(server, "w.mover:Die(); w.mover = nil");
    ASSERT_TRUE(StepUntil([&] { return FindNamed(clientGame.world, "Mover") == nullptr; }))
        << "the deletion never reached the client";
    EXPECT_EQ(FindNamed(serverGame.world, "Mover"), nullptr);
}

// The match flow between the two: the client joins with its alliance, the
// server starts the match and every client is told, kills on the server
// reach the winning score, and the client learns the scores and the winner.
TEST_F(TwoHostsTest, ServerStartsTheMatchAndTheClientLearnsTheKillsThatWinIt)
{
    ServeAndJoin("player_name = 'Host', player_team = 1, game_maxscore = { [2] = 2 }",
                 "player_name = 'Guest', player_team = 2");
    if (HasFatalFailure())
        return;
    Game& serverGame = *server.GetGame();
    Game& clientGame = *client.GetGame();
    const int guest = clientGame.network->localClientId;
    ASSERT_GE(guest, 1);
    EXPECT_EQ(serverGame.maxScore, 2);
    EXPECT_EQ(clientGame.maxScore, 2) << "the client takes the server's winning score";

    ASSERT_TRUE(StepUntil([&] { return serverGame.userInfo[guest].team == 2; }))
        << "the server never took the client's user information";
    EXPECT_STREQ(serverGame.userInfo[guest].name, "Guest");
    EXPECT_FALSE(serverGame.matchRunning) << "a server's match waits for its start";

    {
        HostScope scope(server);
        StartServerMatch(serverGame);
    }
    ASSERT_TRUE(StepUntil([&] { return clientGame.matchRunning; }))
        << "the client was not told the match runs";

    RunOn(server, ("IncKills(" + std::to_string(guest) + ")").c_str());
    ASSERT_TRUE(StepUntil([&] { return clientGame.teamScore[1] == 1; }))
        << "the first kill never reached the client";
    EXPECT_LT(serverGame.winner, 0) << "one kill of two wins nothing";
    RunOn(server, ("IncKills(" + std::to_string(guest) + ")").c_str());
    ASSERT_TRUE(StepUntil([&] { return clientGame.winner >= 0; })) << "the client never learned the winner";
    EXPECT_EQ(serverGame.winner, 1) << "the Blue alliance (the guest's) reached the winning score";
    EXPECT_EQ(clientGame.winner, serverGame.winner);
    EXPECT_EQ(clientGame.teamScore[1], 2);
    EXPECT_EQ(clientGame.kills[guest], 2);
}

} // namespace
