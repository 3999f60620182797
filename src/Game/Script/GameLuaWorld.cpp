// World functions and the game services of the game's script library.

#include "GameLuaBind.h"

#include <Game/Match/Game.h>
#include <Game/World/GameObject.h>
#include <Game/World/ScriptProblems.h>
#include <Game/World/World.h>
#include <Sound/SoundLib.h>
#include <Utils/DataPath.h>
#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/TexFormat.h>
#include <Vexo/TexLib.h>

#include <cstring>

namespace gamelua {

namespace {

// Null and "" count as the same here. The null test must stay first, because s[0] is read right
// after it.
bool IsEmpty(const char* s)
{
    return !s || !s[0];
}

// A client index from a script: 0 to 16, anything else is a script error.
int CheckClient(lua_State* L, int index, const char* function)
{
    // The range is tested on the 64-bit value before it is narrowed, so 4294967296 is refused
    // instead of wrapping to client 0. Callers index the per-client arrays with the result without
    // a further test, which relies on ArgError not returning.
    const int64_t client = ArgInt64(L, index);
    if (client < 0 || client >= kGameClients)
        ArgError(L, function, index,
                 lua_pushfstring(L, "client %d outside 0..%d", static_cast<int>(client), kGameClients - 1));
    return static_cast<int>(client);
}

// A slot number from a script: 1 to 5, returned 0-based.
int CheckSlot(lua_State* L, int index, const char* function)
{
    const int64_t slot = ArgInt64(L, index);
    if (slot < 1 || slot > kSlotsPerClient)
        ArgError(L, function, index, lua_pushfstring(L, "slot outside 1..%d", kSlotsPerClient));
    // Scripts count slots from 1 and the arrays of Game from 0, so slot 5 of a script becomes
    // index 4.
    return static_cast<int>(slot - 1);
}

// Turns a missing game into a script error, so callers can use the reference without a null test.
// Functions that should stay quiet without a game test the game pointer themselves.
Game& CheckGame(lua_State* L, const char* function)
{
    if (!game)
        CallError(L, function, "no game is running");
    return *game;
}

// Compares client with that of the world's player 1 object. Without a game, a world or a player 1
// the answer is false, so callers need no check of their own.
bool IsFirstPlayersClient(int client)
{
    const World* w = game ? game->world : nullptr;
    const GameObject* p1 = w ? w->GetPlayer1() : nullptr;
    return p1 && p1->iClient == client;
}

// Shared by the kill and death functions: table is a member pointer that picks the array, delta
// the step of 1 or -1. The client and the game are checked before the win, so a bad client number
// is a script error even after the match is won, while a valid one then changes nothing.
void AddToKills(lua_State* L, int (Game::*table)[kGameClients], int delta, const char* function)
{
    const int client = CheckClient(L, 1, function);
    Game& g = CheckGame(L, function);
    if (g.MatchWon())
        return;
    (g.*table)[client] += delta;
    g.scoreChanged[client] = true;
}

// Takes an instance table instead of a client number and finds the team through the object behind
// its cptr field. No game, another game type, a won match or an argument that is no table ends the
// call quietly, not as a script error.
void AddToTeamScore(lua_State* L, int delta, const char* function)
{
    if (!game || game->gameType != GAMETYPE_DOWNLOAD || game->MatchWon() || !lua_istable(L, 1))
        return;
    // The raw read looks at the table itself and runs no metamethods. An instance without cptr has
    // no object behind it and is skipped; any other value goes to GameLuaCheckObject.
    lua_pushliteral(L, "cptr");
    if (lua_rawget(L, 1) == LUA_TNIL)
        return;
    GameObject* o = GameLuaCheckObject(L, -1, function);
    const int team = o->GetTeam();
    // The team indexes teamScore, so an object whose team is outside the array must stop here.
    if (team < 0 || team >= kTeams)
        return;
    game->teamScore[team] += delta;
    // The team score is already changed at this point. An object without a valid client, such as
    // iClient -1, still counts for its team; only the flag of a client is left out.
    if (o->iClient >= 0 && o->iClient < kGameClients)
        game->scoreChanged[o->iClient] = true;
}

// The stored index alone proves nothing, as it may belong to another world's list. An object with
// index 3 is in w only if w has more than 3 objects and its entry 3 is this very object; 0xFFFF is
// ruled out first.
bool IsInWorld(const World* w, const GameObject* o)
{
    const int i = o->listIndex[0];
    return i != 0xFFFF && i < w->NumObjs() && w->GetObj(i) == o;
}

// Whether the instance at index has raw field `field` equal to text.
bool FieldEquals(lua_State* L, int index, const char* field, const char* text)
{
    // The key is pushed before index is used, so index must be an absolute stack position; a
    // negative one would now point one slot off.
    lua_pushstring(L, field);
    lua_rawget(L, index);
    // The type test keeps numbers from matching, since lua_tostring would turn 12 into "12". The
    // comparison is done before the pop, while the string is still held by the stack.
    const bool equal = lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), text) == 0;
    lua_pop(L, 1);
    return equal;
}

int PushFound(lua_State* L, GameObject* o)
{
    GameLuaPushInstance(L, o);
    return 1;
}

} // namespace

// ---- resources

// LoadModel(file)
int LoadModel(lua_State* L)
{
    GAMELUA_PROFILE("LoadModel");
    const char* file = ArgString(L, 1);
    LuaCheckDataName(L, file, "LoadModel");
    if (IsEmpty(file))
        return 0;
    // Id 0 is the first model of the library, not a failure.
    // A level that only asks whether the build has the model (LevelKit.Pick)
    // passes quiet: its absence is no problem.
    const bool quiet = lua_toboolean(L, 2) != 0;
    // A base directory of "/" is dropped, so the existence test sees "a/b" and not "/a/b"; any
    // other base is put in front of the name.
    const Str base = modelLib.GetBaseDir() == "/" ? Str() : modelLib.GetBaseDir();
    // The quiet test has to come before the load, so that an absent file ends the call with no
    // value and no report.
    if (quiet && !DataFileExists(base + Str(file)))
        return 0;
    const int id = modelLib.LoadModel(Str(file));
    Model* m = id >= 0 ? modelLib[id] : nullptr;
    if (!m) {
        if (!quiet)
            NotOnDataPath("model", modelLib.GetBaseDir(), Str(file));
        return 0;
    }
    const Str& texture = m->GetTexFileName();
    // A missing texture is reported, but the model still counts as loaded and the script gets its
    // 1. This report is made for quiet calls too, since the model itself was found.
    if (texture.Length() > 0 && texLib.LoadTexture(texture, TEXF_AUTO) < 0) {
        Str text;
        text.printf("texture '%s' of the model '%s' could not be loaded: no readable %s%s on the data path",
                    texture.data(), file, texLib.GetBaseDir().data(), texture.data());
        ReportScriptProblemHere(text);
    }
    // The script gets 1 for success and no value for failure, never the library's id.
    lua_pushinteger(L, 1);
    return 1;
}

// LoadTexture(file)
int LoadTexture(lua_State* L)
{
    GAMELUA_PROFILE("LoadTexture");
    const char* file = ArgString(L, 1);
    LuaCheckDataName(L, file, "LoadTexture");
    if (IsEmpty(file))
        return 0;
    // Only a negative result is a failure; 0 is a valid id, as with models.
    if (texLib.LoadTexture(Str(file), TEXF_AUTO) < 0) {
        NotOnDataPath("texture", texLib.GetBaseDir(), Str(file));
        return 0;
    }
    lua_pushinteger(L, 1);
    return 1;
}

// LoadSound(file)
int LoadSound(lua_State* L)
{
    GAMELUA_PROFILE("LoadSound");
    const char* file = ArgString(L, 1);
    LuaCheckDataName(L, file, "LoadSound");
    // The script gets no result either way; a sound that fails to load shows up only in the
    // report.
    if (!IsEmpty(file) && sndLib.LoadSound(Str(file)) < 0)
        NotOnDataPath("sound", sndLib.GetBaseDir(), Str(file));
    return 0;
}

// ---- game

// quit()
int Quit(lua_State* L)
{
    GAMELUA_PROFILE("Quit");
    // Only raises a flag on the game, so the calling script carries on after this call.
    CheckGame(L, "quit").endRequested = true;
    return 0;
}

// Time()
int GameGetTime(lua_State* L)
{
    GAMELUA_PROFILE("GameGetTime");
    // Without a game the time reads as 0 instead of raising a script error.
    lua_pushinteger(L, game ? game->gameTime : 0);
    return 1;
}

// GameType()
int GameGetGameType(lua_State* L)
{
    GAMELUA_PROFILE("GameGetGameType");
    lua_pushinteger(L, game ? game->gameType : 0);
    return 1;
}

// ---- scores, slots and messages

// IncScore(instance)
int IncScore(lua_State* L)
{
    GAMELUA_PROFILE("IncScore");
    AddToTeamScore(L, 1, "IncScore");
    return 0;
}

// DecScore(instance)
int DecScore(lua_State* L)
{
    GAMELUA_PROFILE("DecScore");
    AddToTeamScore(L, -1, "DecScore");
    return 0;
}

// IncKills(client)
int IncKills(lua_State* L)
{
    GAMELUA_PROFILE("IncKills");
    AddToKills(L, &Game::kills, 1, "IncKills");
    return 0;
}

// DecKills(client)
int DecKills(lua_State* L)
{
    GAMELUA_PROFILE("DecKills");
    AddToKills(L, &Game::kills, -1, "DecKills");
    return 0;
}

// IncDeaths(client)
int IncDeaths(lua_State* L)
{
    GAMELUA_PROFILE("IncDeaths");
    AddToKills(L, &Game::deaths, 1, "IncDeaths");
    return 0;
}

// DecDeaths(client)
int DecDeaths(lua_State* L)
{
    GAMELUA_PROFILE("DecDeaths");
    AddToKills(L, &Game::deaths, -1, "DecDeaths");
    return 0;
}

// ScoreUpdate(client)
int ScoreUpdate(lua_State* L)
{
    GAMELUA_PROFILE("ScoreUpdate");
    const int client = CheckClient(L, 1, "ScoreUpdate");
    // Marks the client's score as changed without touching a number, and does so after a won match
    // as well.
    CheckGame(L, "ScoreUpdate").scoreChanged[client] = true;
    return 0;
}

// SetSlot(client, slot, type, count, name)
int SetSlot(lua_State* L)
{
    GAMELUA_PROFILE("SetSlot");
    const int client = CheckClient(L, 1, "SetSlot");
    const int slot = CheckSlot(L, 2, "SetSlot");
    Game& g = CheckGame(L, "SetSlot");
    const uint8_t type = ArgInt<uint8_t>(L, 3);
    g.slotType[client][slot] = type;
    g.slotCount[client][slot] = ArgInt<uint8_t>(L, 4);
    char* name = g.slotName[client][slot];
    // lua_isstring also accepts numbers, so a number is taken as its text. A missing name or any
    // other type becomes "".
    const char* text = lua_isstring(L, 5) ? lua_tostring(L, 5) : "";
    // strncpy writes no terminator when the text fills the space, so the last byte is set by hand
    // and longer names are cut to kSlotNameSize - 1 characters. For shorter names it pads with
    // zeros, which wipes the rest of the old name.
    std::strncpy(name, text, kSlotNameSize - 1);
    name[kSlotNameSize - 1] = '\0';
    g.slotsChanged[client] = true;
    // The flash is limited to type 7 and to the client of player 1; for other clients only the
    // changed flag is set.
    if (type == 7 && IsFirstPlayersClient(client))
        g.FlashSlot();
    return 0;
}

// SetActiveSlot(client, slot)
int SetActiveSlot(lua_State* L)
{
    GAMELUA_PROFILE("SetActiveSlot");
    const int client = CheckClient(L, 1, "SetActiveSlot");
    const int slot = CheckSlot(L, 2, "SetActiveSlot");
    Game& g = CheckGame(L, "SetActiveSlot");
    // Stored 0-based, so slot 3 of the script is kept as 2.
    g.activeSlot[client] = static_cast<uint8_t>(slot);
    g.slotsChanged[client] = true;
    if (IsFirstPlayersClient(client))
        g.FlashSlot();
    return 0;
}

// SetMessage(id, name1, name2, kind)
int SetMessage(lua_State* L)
{
    GAMELUA_PROFILE("SetMessage");
    const int64_t id = ArgInt64(L, 1);
    // Checked before the cast to short below, where 65536 would otherwise turn into message 0.
    if (id < 0 || id > 11)
        ArgError(L, "SetMessage", 1, "message id outside 0..11");
    const char* name1 = lua_isstring(L, 2) ? lua_tostring(L, 2) : "";
    const char* name2 = lua_isstring(L, 3) ? lua_tostring(L, 3) : "";
    Game& g = CheckGame(L, "SetMessage");
    // A kill after the win (a shot that was still flying) is no kill: the
    // ship still blows up, but the message line ends with the win.
    if (id == MSG_ELIMINATE && g.MatchWon())
        return 0;
    g.SetMSGOperator(static_cast<short>(id), name1, name2, ArgInt<unsigned>(L, 4));
    return 0;
}

// SetFlash()
int SetFlash(lua_State* L)
{
    GAMELUA_PROFILE("SetFlash");
    Game& g = CheckGame(L, "SetFlash");
    g.FlashHit();
    return 0;
}

// SetMessageText(text): a free text line on the message line, shown like
// the other entries; the text is shown as it is, never formatted.
int SetMessageText(lua_State* L)
{
    GAMELUA_PROFILE("SetMessageText");
    if (!lua_isstring(L, 1))
        ArgError(L, "SetMessageText", 1, "expected a text");
    CheckGame(L, "SetMessageText").AddMessageText(lua_tostring(L, 1));
    return 0;
}

// SetBanner(text): shows text as a banner of the HUD; nil or "" clears it.
int SetBanner(lua_State* L)
{
    GAMELUA_PROFILE("SetBanner");
    Game& g = CheckGame(L, "SetBanner");
    // A missing argument and nil both pass and clear the banner; a table or a boolean is a script
    // error.
    if (!lua_isnoneornil(L, 1) && !lua_isstring(L, 1))
        ArgError(L, "SetBanner", 1, "expected a text or nil");
    g.SetScriptBanner(lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr);
    return 0;
}

// SetObjective(text): the HUD's line under the scores (the mission's
// progress, the mode's objective); nil or "" clears it. Shown as it is.
int SetObjective(lua_State* L)
{
    GAMELUA_PROFILE("SetObjective");
    Game& g = CheckGame(L, "SetObjective");
    if (!lua_isnoneornil(L, 1) && !lua_isstring(L, 1))
        ArgError(L, "SetObjective", 1, "expected a text or nil");
    // Clearing stores an empty text here, where SetBanner hands over a null pointer.
    g.objectiveLine = lua_isstring(L, 1) ? lua_tostring(L, 1) : "";
    return 0;
}

// ---- world

// WorldNew(instance)
int WorldNew(lua_State* L)
{
    GAMELUA_PROFILE("WorldNew");
    if (!lua_istable(L, 1))
        ArgError(L, "WorldNew", 1, "expected the world's instance table");
    // The world is created with a reference to its instance table and lives until WorldDelete
    // deletes it.
    auto* w = new World(LuaRef(L, 1, false));
    GameLuaPushWorld(L, w);
    return 1;
}

// WorldDelete(w)
int WorldDelete(lua_State* L)
{
    GAMELUA_PROFILE("WorldDelete");
    World* w = GameLuaCheckWorld(L, 1, "WorldDelete");
    // The game still holds a pointer to its world, which would dangle after the delete.
    if (game && game->world == w)
        CallError(L, "WorldDelete", "the running game's world cannot be deleted");
    // The order matters: the reference is read while the world exists, the binding forgets the
    // pointer before it goes stale, and the reference is released last.
    const int ref = w->GetLuaRef();
    GameLuaForget(w);
    delete w;
    LuaUnref(L, ref);
    return 0;
}

// WorldNumObjects(w)
int WorldNumObjects(lua_State* L)
{
    GAMELUA_PROFILE("WorldNumObjects");
    lua_pushinteger(L, GameLuaCheckWorld(L, 1, "WorldNumObjects")->NumObjs());
    return 1;
}

// WorldGetObj(w, i)
int WorldGetObj(lua_State* L)
{
    GAMELUA_PROFILE("WorldGetObj");
    World* w = GameLuaCheckWorld(L, 1, "WorldGetObj");
    const int64_t i = ArgInt64(L, 2);
    // Valid indexes run from 0 to NumObjs() - 1, so 0 to 2 with three objects. Others give the
    // script no value instead of an error.
    if (i < 0 || i >= w->NumObjs())
        return 0;
    GameLuaPushInstance(L, w->GetObj(static_cast<int>(i)));
    return 1;
}

// WorldAddObject(w, instance)
int WorldAddObject(lua_State* L)
{
    GAMELUA_PROFILE("WorldAddObject");
    World* w = GameLuaCheckWorld(L, 1, "WorldAddObject");
    if (!lua_istable(L, 2))
        ArgError(L, "WorldAddObject", 2, "expected an instance table");
    lua_pushliteral(L, "cptr");
    if (lua_rawget(L, 2) == LUA_TNIL)
        return 0;
    GameObject* o = GameLuaCheckObject(L, -1, "WorldAddObject");
    // An object already handed to a world keeps its first reference.
    if (o->GetLuaRef() != -1 || IsInWorld(w, o))
        return 0;
    // The reference is set before the object is queued. If the queue refuses it, both steps are
    // undone and the object is back at -1, so that a later call can add it again; otherwise the
    // check above would turn it away for good.
    const int ref = LuaRef(L, 2, true);
    o->SetLuaRef(ref);
    if (!w->QueueCreatedObject(o)) {
        o->SetLuaRef(-1);
        LuaUnref(L, ref);
        return 0;
    }
    // Reached only once the queue has accepted the object, so a refused one is not tied to this
    // world.
    SetWorldOf(o, w);
    return 0;
}

// WorldDiesObject(w, object)
int WorldDiesObject(lua_State* L)
{
    GAMELUA_PROFILE("WorldDiesObject");
    World* w = GameLuaCheckWorld(L, 1, "WorldDiesObject");
    GameObject* o = GameLuaCheckObject(L, 2, "WorldDiesObject");
    w->DiesObject(o);
    return 0;
}

// WorldFindObject(w, what [, name])
int WorldFindObject(lua_State* L)
{
    GAMELUA_PROFILE("WorldFindObject");
    World* w = GameLuaCheckWorld(L, 1, "WorldFindObject");
    // A table or light userdata already names its object, so it is resolved directly and the list
    // of w is not walked.
    if (lua_type(L, 2) == LUA_TTABLE || lua_type(L, 2) == LUA_TLIGHTUSERDATA) {
        GameObject* o = GameLuaToObject(L, 2);
        return o ? PushFound(L, o) : 0;
    }
    const char* className = ArgString(L, 2);
    const char* name = ArgString(L, 3);
    const bool byClass = !IsEmpty(className);
    const bool byName = !IsEmpty(name);
    // An empty class or name means no filter, and with both given both must match. With neither,
    // every instance would match, so nothing is returned.
    if (!byClass && !byName)
        return 0;
    const int top = lua_gettop(L);
    // Walks from the highest index down, so with matches at 2 and 5 the object at 5 is returned.
    for (int i = w->NumObjs() - 1; i >= 0; --i) {
        GameObject* o = w->GetObj(i);
        GameLuaPushInstance(L, o);
        const int instance = lua_gettop(L);
        const bool match = lua_istable(L, instance) &&
                           (!byClass || FieldEquals(L, instance, "class", className)) &&
                           (!byName || FieldEquals(L, instance, "name", name));
        // Drops the pushed instance on each pass, so the stack does not grow with the number of
        // objects. The arguments lie below top and stay, which keeps className and name valid; a
        // match is pushed anew.
        lua_settop(L, top);
        if (match)
            return PushFound(L, o);
    }
    return 0;
}

// WorldGetStrWorldFile(w)
int WorldGetStrWorldFile(lua_State* L)
{
    GAMELUA_PROFILE("WorldGetStrWorldFile");
    lua_pushstring(L, GameLuaCheckWorld(L, 1, "WorldGetStrWorldFile")->strWorldFile);
    return 1;
}

// WorldLoad(w, file)
int WorldLoad(lua_State* L)
{
    GAMELUA_PROFILE("WorldLoad");
    World* w = GameLuaCheckWorld(L, 1, "WorldLoad");
    const char* file = ArgString(L, 2);
    // A missing file name is a script error here, unlike in LoadModel, where it just gives no
    // value.
    if (!file)
        ArgError(L, "WorldLoad", 2, "expected a file name");
    LuaCheckDataName(L, file, "WorldLoad");
    w->Load(Str(file));
    return 0;
}

// WorldInitSectors(w)
int WorldInitSectors(lua_State* L)
{
    GAMELUA_PROFILE("WorldInitSectors");
    GameLuaCheckWorld(L, 1, "WorldInitSectors")->InitSectors();
    return 0;
}

// WorldSetMtlLib(w, name)
int WorldSetMtlLib(lua_State* L)
{
    GAMELUA_PROFILE("WorldSetMtlLib");
    World* w = GameLuaCheckWorld(L, 1, "WorldSetMtlLib");
    const char* name = ArgString(L, 2);
    LuaCheckDataName(L, name, "WorldSetMtlLib");
    // A missing name is passed on as "", so the call still reaches SetMtlLib.
    w->SetMtlLib(Str(name ? name : ""));
    return 0;
}

} // namespace gamelua
