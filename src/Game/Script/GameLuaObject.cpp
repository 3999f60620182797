// Game object functions of the game's script library: lifetime, flags,
// attachments, resources, motion, queries, and the member accessors.

#include "GameLuaBind.h"

#include <Game/Match/Game.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/VexoMath.h>
#include <Vexo/Light.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/VexoLua.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gamelua {

namespace {

// Callers dereference the result at once, with no null test, so this relies on GameLuaCheckObject
// not returning when the argument is no object. The function name passed along is the script's
// name for the caller.
GameObject* Check(lua_State* L, int index, const char* function)
{
    return GameLuaCheckObject(L, index, function);
}

// The world the object lives in or waits to enter: the one it was added to,
// else the running game's.
World* ObjectWorld(const GameObject* o)
{
    // WorldAddObject records this world as soon as the object is queued, so the answer is right
    // even before the object appears in the world's list.
    if (World* w = WorldOf(o))
        return w;
    // Null when there is no game either; InWorld accepts that, and other callers must test for it.
    return game ? game->world : nullptr;
}

// The index stored in the object is not proof by itself, since it may refer to another world's
// list. The object counts as present only if the slot it names in this world holds this very
// pointer.
bool InWorld(const World* w, const GameObject* o)
{
    // 0xFFFF is treated as "in no list". It is ruled out, and the range checked, before GetObj is
    // called with the index.
    const int i = o->listIndex[0];
    return w && i != 0xFFFF && i < w->NumObjs() && w->GetObj(i) == o;
}

// Returns the number of Lua results, so a getter can return this call directly. The value is the
// integer 1 or 0, and 0 counts as true in Lua, so scripts have to compare it with a number.
int PushFlag(lua_State* L, const GameObject* o, uint8_t flag)
{
    lua_pushinteger(L, o->GetFlag(flag) ? 1 : 0);
    return 1;
}

// Changes the flag and nothing else. GameObjectSetVisible does not use it, because a change of
// visibility must also update the world's lists.
void StoreFlag(lua_State* L, uint8_t flag, const char* function)
{
    GameObject* o = Check(L, 1, function);
    o->SetFlag(flag, ArgFlag(L, 2));
}

// Reads three consecutive arguments: with first = 2 the coordinates come from arguments 2, 3 and
// 4, right after the object.
Point3Vexo ArgPoint(lua_State* L, int first)
{
    return Point3Vexo(ArgFloat(L, first), ArgFloat(L, first + 1), ArgFloat(L, first + 2));
}

// An object without a transform has no front, so it gets the zero vector; the forward setters
// below then store a zero velocity or acceleration.
Point3Vexo Forward(const GameObject* o)
{
    return o->GetXForm() ? o->GetXForm()->GetFrontDir() : Point3Vexo(0.0f, 0.0f, 0.0f);
}

// Takes the origin in world space, so that two objects can be compared even if one of them is
// attached to a parent.
Point3Vexo WorldPosition(const XForm* x)
{
    return x->GetWorldOrigin();
}

// Pushes the instances of objects as a list 1, 2, 3 ...
void PushInstanceList(lua_State* L, const std::vector<GameObject*>& objects)
{
    // The table is created even for an empty list, so scripts can loop over the result without
    // testing for nil. The size is only a hint that saves regrowing.
    lua_createtable(L, static_cast<int>(objects.size()), 0);
    lua_Integer n = 0;
    for (GameObject* o : objects) {
        // Must leave exactly one value on the stack: lua_rawseti expects the list just below it at
        // -2, and pops the value after storing it.
        GameLuaPushInstance(L, o);
        lua_rawseti(L, -2, ++n);
    }
}

// Walks from candidate up through its parents looking for o. With A the parent of B and B the
// parent of C, attaching A to C starts at C, passes B and meets A, so the answer is true and the
// attachment is refused.
bool IsAncestorOrSelf(const GameObject* candidate, const GameObject* o)
{
    // Bounded, so a cycle made by other means cannot hang the check.
    for (int depth = 0; candidate && depth < 1024; ++depth, candidate = candidate->parent)
        if (candidate == o)
            return true;
    // Reached when the chain ends at an object without a parent, or after 1024 steps.
    return false;
}

} // namespace

// ---- lifetime and identity

// GameObjectNew()
int GameObjectNew(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectNew");
    // The object joins no world here. A script does that later by passing the instance table that
    // holds it to WorldAddObject.
    auto* o = new GameObject();
    GameLuaForget(o); // a new object at a freed address inherits nothing
    GameLuaPushObject(L, o);
    return 1;
}

// GameObjectDelete(o): 1 when the object was freed. While a game runs, an
// object in its world only dies (the world removes it at the frame's fixed
// point and its table frees it later), so that no step loses an object it
// is walking; the result is then false.
int GameObjectDelete(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectDelete");
    GameObject* o = Check(L, 1, "GameObjectDelete");
    World* w = ObjectWorld(o);
    // All the conditions are needed: an object in a world that is not the running game's, or in a
    // game that is not running, has no step walking over it and is freed at once below.
    if (InWorld(w, o) && game && game->running && game->world == w) {
        // On this path the Lua reference and the binding's record stay untouched, since the object
        // still exists until its table frees it.
        w->DiesObject(o);
        lua_pushboolean(L, 0);
        return 1;
    }
    // Taken out of the world's list before the memory goes, so that no slot keeps a dangling
    // pointer. DeleteObject has to leave the object itself alive, because it is still used below.
    if (InWorld(w, o))
        w->DeleteObject(o);
    // An object queued by WorldAddObject may still be waiting and so fail the InWorld test;
    // without this the queue would later hand out a freed pointer.
    if (w)
        w->ForgetPendingObject(o);
    // ObjectWorld prefers the world the object was added to, which may differ from the running
    // game's world, so that one's queue is cleared as well.
    if (game && game->world && game->world != w)
        game->world->ForgetPendingObject(o);
    // -1 means that no reference is held. Resetting it after the release keeps the same reference
    // from being released twice.
    if (o->GetLuaRef() != -1) {
        LuaUnref(L, o->GetLuaRef());
        o->SetLuaRef(-1);
    }
    // Drops what the binding remembers about this address while it is still valid, so that a later
    // object allocated at the same place starts fresh.
    GameLuaForget(o);
    delete o;
    lua_pushinteger(L, 1);
    return 1;
}

// GameObjectGetIndex(o)
int GameObjectGetIndex(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetIndex");
    // The value is the raw list index: 65535 (0xFFFF) stands for an object in no list, the same
    // mark InWorld tests for.
    lua_pushinteger(L, Check(L, 1, "GameObjectGetIndex")->listIndex[0]);
    return 1;
}

// GameObjectGetName(o)
int GameObjectGetName(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetName");
    lua_pushstring(L, Check(L, 1, "GameObjectGetName")->GetName());
    return 1;
}

// GameObjectSetName(o, name): at most 15 characters are kept.
int GameObjectSetName(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetName");
    GameObject* o = Check(L, 1, "GameObjectSetName");
    // lua_isstring also accepts numbers, so 42 becomes the name "42". Anything else, nil included,
    // clears the name; the test is needed because lua_tostring gives null for such values.
    o->SetName(lua_isstring(L, 2) ? lua_tostring(L, 2) : "");
    return 0;
}

// GameObjectGetTeam(o)
int GameObjectGetTeam(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetTeam");
    lua_pushinteger(L, Check(L, 1, "GameObjectGetTeam")->GetTeam());
    return 1;
}

// GameObjectGetTargetFlag(o)
int GameObjectGetTargetFlag(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetTargetFlag");
    lua_pushinteger(L, Check(L, 1, "GameObjectGetTargetFlag")->targetFlag);
    return 1;
}

// GameObjectSetTargetFlag(o, value): a bit field (lock, aim, incoming, ...),
// so the low 8 bits are kept rather than the value saturated.
int GameObjectSetTargetFlag(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetTargetFlag");
    GameObject* o = Check(L, 1, "GameObjectSetTargetFlag");
    o->targetFlag = static_cast<int8_t>(static_cast<uint8_t>(ArgBits(L, 2) & 0xFFu));
    return 0;
}

// GameObjectSetPilot(o, level [, offset]): the pilot brain flies the ship
// (one without a client) at difficulty level 1..3; level 0 takes the game's
// difficulty; the offset is added (a weaker or stronger kind of enemy) and
// the sum held to 1..3. A negative level lets the ship go.
int GameObjectSetPilot(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetPilot");
    GameObject* o = Check(L, 1, "GameObjectSetPilot");
    const int level = lua_isnoneornil(L, 2) ? 0 : ArgInt<int>(L, 2);
    const int offset = lua_isnoneornil(L, 3) ? 0 : ArgInt<int>(L, 3);
    const int difficulty = game ? game->difficulty : 2;
    const int skill = std::clamp((level == 0 ? difficulty : level) + std::clamp(offset, -2, 2), 1, 3);
    o->pilotSkill = static_cast<int8_t>(level < 0 ? 0 : skill);
    return 0;
}

// GameObjectGetVisible(o)
int GameObjectGetVisible(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetVisible");
    return PushFlag(L, Check(L, 1, "GameObjectGetVisible"), OBJF_VISIBLE);
}

// GameObjectSetVisible(o, flag): only a change re-sorts the object.
int GameObjectSetVisible(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetVisible");
    GameObject* o = Check(L, 1, "GameObjectSetVisible");
    const bool on = ArgFlag(L, 2);
    // Setting a visible object to visible again ends here, which spares the world a list update
    // that would change nothing.
    if (o->GetFlag(OBJF_VISIBLE) == on)
        return 0;
    // The flag is changed before the lists are updated, so that UpdateObjectLists sees the new
    // state.
    o->SetFlag(OBJF_VISIBLE, on);
    World* w = ObjectWorld(o);
    // An object that is still waiting, or was never added, has no list entries to update; the flag
    // alone is enough for it.
    if (InWorld(w, o))
        w->UpdateObjectLists(o);
    return 0;
}

// Getter and setter of one of the object's switches: the getter gives 1 or
// 0, the setter takes any non-zero number (or true) as on. One macro call a
// line, so that each function keeps a profiler entry of its own.
#define GAMELUA_FLAG_GETTER(member, flag)                                                                    \
    int GameObjectGet##member(lua_State* L)                                                                  \
    {                                                                                                        \
        GAMELUA_PROFILE("GameObjectGet" #member);                                                            \
        return PushFlag(L, Check(L, 1, "GameObjectGet" #member), flag);                                      \
    }
// The member name is pasted into the function name and into the texts for the profiler and for
// errors: GAMELUA_FLAG_SETTER(Moves, OBJF_MOVES) defines GameObjectSetMoves. These setters change
// only the flag and do not touch the world's lists.
#define GAMELUA_FLAG_SETTER(member, flag)                                                                    \
    int GameObjectSet##member(lua_State* L)                                                                  \
    {                                                                                                        \
        GAMELUA_PROFILE("GameObjectSet" #member);                                                            \
        StoreFlag(L, flag, "GameObjectSet" #member);                                                         \
        return 0;                                                                                            \
    }

// Unlike the motion functions and member accessors further down, these are defined outside the
// unnamed namespace and are not part of the registrations made by the initialisers below.
GAMELUA_FLAG_GETTER(Moves, OBJF_MOVES)
GAMELUA_FLAG_SETTER(Moves, OBJF_MOVES)
GAMELUA_FLAG_GETTER(Rotates, OBJF_ROTATES)
GAMELUA_FLAG_SETTER(Rotates, OBJF_ROTATES)
GAMELUA_FLAG_GETTER(CollideHits, OBJF_COLLIDE_HITS)
GAMELUA_FLAG_SETTER(CollideHits, OBJF_COLLIDE_HITS)
GAMELUA_FLAG_GETTER(CollideIsHit, OBJF_COLLIDE_IS_HIT)
GAMELUA_FLAG_SETTER(CollideIsHit, OBJF_COLLIDE_IS_HIT)
GAMELUA_FLAG_GETTER(NetUpdate, OBJF_NET_UPDATE)
GAMELUA_FLAG_SETTER(NetUpdate, OBJF_NET_UPDATE)
#undef GAMELUA_FLAG_GETTER
#undef GAMELUA_FLAG_SETTER

// GameObjectGetColliderType(o)
int GameObjectGetColliderType(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetColliderType");
    lua_pushinteger(L, Check(L, 1, "GameObjectGetColliderType")->GetColliderType());
    return 1;
}

// GameObjectSetColliderType(o, type)
int GameObjectSetColliderType(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetColliderType");
    GameObject* o = Check(L, 1, "GameObjectSetColliderType");
    // Read at full 64 bits so that the range is checked before narrowing. Cast first, 256 would
    // become 0 and pass as a valid type.
    const int64_t type = ArgInt64(L, 2);
    if (type < ColliderType_None || type > ColliderType_Face)
        ArgError(L, "GameObjectSetColliderType", 2, "collider type outside 0..2");
    o->SetColliderType(static_cast<uint8_t>(type));
    return 0;
}

// ---- attachments and resources

// GameObjectSetParent(o, parent): nil detaches.
int GameObjectSetParent(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetParent");
    GameObject* o = Check(L, 1, "GameObjectSetParent");
    // A missing argument counts as nil and detaches too. Anything else must be a game object.
    GameObject* p = lua_isnoneornil(L, 2) ? nullptr : Check(L, 2, "GameObjectSetParent");
    // Refuses a link that would close a ring, because code that follows parents upwards would then
    // go round for ever. With p null there is nothing to check.
    if (p && IsAncestorOrSelf(p, o))
        ArgError(L, "GameObjectSetParent", 2, "the parent is the object itself or one of its children");
    o->SetParent(p);
    return 0;
}

// GameObjectSetXForm(o, transform): the object owns the transform from then on.
int GameObjectSetXForm(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetXForm");
    GameObject* o = Check(L, 1, "GameObjectSetXForm");
    XForm* x = VexoLuaCheckXForm(L, 2, "GameObjectSetXForm");
    // SetXForm may refuse the transform, and the refusal becomes a script error rather than
    // passing unnoticed.
    if (!o->SetXForm(x))
        ArgError(L, "GameObjectSetXForm", 2, "the transform already belongs to an object or the engine");
    // Marked only after the object has accepted it; a refused transform keeps whatever owner it
    // had before.
    VexoLuaMarkOwned(x);
    return 0;
}

// GameObjectSetLight(o, light): nil removes it. The object only borrows the
// light, so the scripts may no longer delete it.
int GameObjectSetLight(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetLight");
    GameObject* o = Check(L, 1, "GameObjectSetLight");
    // A missing argument is treated like nil, so GameObjectSetLight(o) also removes the light.
    LightVexo* light = lua_isnoneornil(L, 2) ? nullptr : VexoLuaCheckLight(L, 2, "GameObjectSetLight");
    if (light)
        VexoLuaMarkOwned(light);
    o->SetLight(light);
    return 0;
}

// GameObjectSetMaterial(o, material): whatever the object or the material
// library keeps is no longer the scripts' to delete.
int GameObjectSetMaterial(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetMaterial");
    GameObject* o = Check(L, 1, "GameObjectSetMaterial");
    MaterialVexo* m = lua_isnoneornil(L, 2) ? nullptr : VexoLuaCheckMaterial(L, 2, "GameObjectSetMaterial");
    // Marks the material that was passed in, even if the object ends up holding a different one.
    if (m)
        VexoLuaMarkOwned(m);
    o->SetMaterial(m);
    // SetMaterial may leave the object with a material other than the argument, so what it really
    // holds afterwards is asked for and marked too.
    if (MaterialVexo* held = o->GetMaterial())
        VexoLuaMarkOwned(held);
    return 0;
}

// GameObjectLoadModel(o, file)
int GameObjectLoadModel(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectLoadModel");
    GameObject* o = Check(L, 1, "GameObjectLoadModel");
    const char* file = ArgString(L, 2);
    LuaCheckDataName(L, file, "GameObjectLoadModel");
    if (file && file[0])
        o->LoadModel(Str(file));
    return 0;
}

// GameObjectGetModelPtr(o)
int GameObjectGetModelPtr(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetModelPtr");
    VexoLuaPushModel(L, Check(L, 1, "GameObjectGetModelPtr")->GetModel());
    return 1;
}

// GameObjectLoadTexture(o, file, format): an empty name takes the texture
// the object's model names.
int GameObjectLoadTexture(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectLoadTexture");
    GameObject* o = Check(L, 1, "GameObjectLoadTexture");
    const char* file = ArgString(L, 2);
    const int format = ArgInt<int>(L, 3);
    LuaCheckDataName(L, file, "GameObjectLoadTexture");
    if (file && file[0])
        o->LoadTexture(Str(file), format);
    else if (const Model* m = o->GetModel())
        o->LoadTexture(m->GetTexFileName(), format);
    return 0;
}

// GameObjectSetSkin(o, file): the object's own texture over its model's
// material texture; "" (or none) goes back to the model's.
int GameObjectSetSkin(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetSkin");
    GameObject* o = Check(L, 1, "GameObjectSetSkin");
    const char* file = ArgString(L, 2);
    LuaCheckDataName(L, file, "GameObjectSetSkin");
    o->SetSkin(Str(file ? file : ""));
    return 0;
}

// GameObjectLoadSound(o, file)
int GameObjectLoadSound(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectLoadSound");
    GameObject* o = Check(L, 1, "GameObjectLoadSound");
    const char* file = ArgString(L, 2);
    LuaCheckDataName(L, file, "GameObjectLoadSound");
    if (file && file[0])
        o->LoadSound(Str(file));
    return 0;
}

// GameObjectSoundPlay(o)
int GameObjectSoundPlay(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSoundPlay");
    Check(L, 1, "GameObjectSoundPlay")->SoundPlay();
    return 0;
}

// GameObjectSoundStop(o)
int GameObjectSoundStop(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSoundStop");
    Check(L, 1, "GameObjectSoundStop")->SoundStop();
    return 0;
}

// GameObjectGetHealth(o)
int GameObjectGetHealth(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetHealth");
    lua_pushinteger(L, Check(L, 1, "GameObjectGetHealth")->health);
    return 1;
}

// GameObjectSetHealth(o, value): a drop on the local player's ship flashes
// the screen.
int GameObjectSetHealth(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetHealth");
    GameObject* o = Check(L, 1, "GameObjectSetHealth");
    const int16_t health = ArgInt<int16_t>(L, 2);
    if (health < o->health && o->nNetClass == NetClass_Player && o->iClient == 0 && game)
        game->FlashHit();
    o->health = health;
    return 0;
}

// GameObjectGetnParticles(o)
int GameObjectGetnParticles(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetnParticles");
    lua_pushinteger(L, Check(L, 1, "GameObjectGetnParticles")->particles.GetNumParticles());
    return 1;
}

// GameObjectSetnParticles(o, n)
int GameObjectSetnParticles(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetnParticles");
    GameObject* o = Check(L, 1, "GameObjectSetnParticles");
    const int n = ArgInt<int>(L, 2);
    // A negative count becomes 0, so -5 leaves no particles.
    o->particles.SetNumParticles(n < 0 ? 0 : n, true);
    return 0;
}

// GameObjectSetParticleParams(o, n, f [, vector])
int GameObjectSetParticleParams(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetParticleParams");
    GameObject* o = Check(L, 1, "GameObjectSetParticleParams");
    // The vector is a single table argument, unlike the three separate numbers that GameObjectSetV
    // takes.
    o->SetParticleParams(ArgInt<int>(L, 2), ArgFloat(L, 3), ArgVector(L, 4));
    return 0;
}

// ---- motion

// GameObjectSetV(o, x, y, z)
int GameObjectSetV(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetV");
    // Replaces all three components at once and does not apply velMax. To change one axis and keep
    // the others, scripts use GameObjectSetvelMovex and its siblings.
    Check(L, 1, "GameObjectSetV")->velMove = ArgPoint(L, 2);
    return 0;
}

// GameObjectSetVR(o, x, y, z)
int GameObjectSetVR(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetVR");
    Check(L, 1, "GameObjectSetVR")->velRot = ArgPoint(L, 2);
    return 0;
}

// GameObjectSetA(o, x, y, z)
int GameObjectSetA(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetA");
    Check(L, 1, "GameObjectSetA")->accelMove = ArgPoint(L, 2);
    return 0;
}

// GameObjectSetAR(o, x, y, z)
int GameObjectSetAR(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetAR");
    Check(L, 1, "GameObjectSetAR")->accelRot = ArgPoint(L, 2);
    return 0;
}

// GameObjectSetVForward(o, s)
int GameObjectSetVForward(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetVForward");
    GameObject* o = Check(L, 1, "GameObjectSetVForward");
    // Uses the front direction at the moment of the call, so turning the object later does not
    // turn its velocity. With the front at (0, 0, 1) and s = 20 the velocity becomes (0, 0, 20); a
    // negative s goes backwards. Any sideways velocity is lost, because the whole vector is
    // replaced.
    o->velMove = Forward(o) * ArgFloat(L, 2);
    return 0;
}

// GameObjectSetAForward(o, s)
int GameObjectSetAForward(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetAForward");
    GameObject* o = Check(L, 1, "GameObjectSetAForward");
    // Sets only the acceleration, again along the front at the time of the call, and leaves the
    // current velocity as it is.
    o->accelMove = Forward(o) * ArgFloat(L, 2);
    return 0;
}

namespace {

// GameObjectSetPos(o, x, y, z)
int GameObjectSetPos(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetPos");
    Check(L, 1, "GameObjectSetPos")->SetPos(ArgPoint(L, 2));
    return 0;
}

// GameObjectSetRot(o, x, y, z)
int GameObjectSetRot(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetRot");
    Check(L, 1, "GameObjectSetRot")->SetRot(ArgPoint(L, 2));
    return 0;
}

// The one token names both the script function and the GameObject method it calls:
// GAMELUA_MOVE(UpDown) defines GameObjectUpDown, which passes argument 2 to o->UpDown. A new entry
// therefore needs a method of exactly that name.
#define GAMELUA_MOVE(op)                                                                                     \
    int GameObject##op(lua_State* L)                                                                         \
    {                                                                                                        \
        GAMELUA_PROFILE("GameObject" #op);                                                                   \
        Check(L, 1, "GameObject" #op)->op(ArgFloat(L, 2));                                                   \
        return 0;                                                                                            \
    }

// Defining a function here does not make it visible to scripts; it must also be listed in
// motionRegistered below.
GAMELUA_MOVE(ForwardBack)
GAMELUA_MOVE(UpDown)
GAMELUA_MOVE(LeftRight)
GAMELUA_MOVE(RotLeftRight)
GAMELUA_MOVE(LookUpDown)
GAMELUA_MOVE(RollRightLeft)
#undef GAMELUA_MOVE

// GameObjectSetDir(o, {x, y, z})
int GameObjectSetDir(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetDir");
    GameObject* o = Check(L, 1, "GameObjectSetDir");
    // The direction is one table, not three numbers as for GameObjectSetPos, so a call in that
    // other style is reported instead of being misread.
    if (!lua_istable(L, 2))
        ArgError(L, "GameObjectSetDir", 2, "expected a vector table");
    o->SetDir(ArgVector(L, 2));
    return 0;
}

// These calls add the functions to the script table during static initialisation, before main. The
// number is of no interest in itself: it gives the calls a variable to initialise, and
// membersRegistered uses it to come after them.
const int motionRegistered = LuaRegister(funcTable, FuncCount(), "GameObjectSetPos", GameObjectSetPos,
                                         "GameObjectSetRot", GameObjectSetRot) +
                             LuaRegister(funcTable, FuncCount(), "GameObjectForwardBack",
                                         GameObjectForwardBack, "GameObjectUpDown", GameObjectUpDown) +
                             LuaRegister(funcTable, FuncCount(), "GameObjectLeftRight", GameObjectLeftRight,
                                         "GameObjectRotLeftRight", GameObjectRotLeftRight) +
                             LuaRegister(funcTable, FuncCount(), "GameObjectLookUpDown", GameObjectLookUpDown,
                                         "GameObjectRollRightLeft", GameObjectRollRightLeft) +
                             LuaRegister(funcTable, FuncCount(), "GameObjectSetDir", GameObjectSetDir);

// Member accessors: getter and setter of one field, registered as a pair.
template <typename T> void PushMember(lua_State* L, T value)
{
    // Decided at compile time from the field's type. Floating-point fields reach Lua as numbers
    // and all others as integers, so an integral field such as a type mask keeps its exact value.
    if constexpr (std::is_floating_point_v<T>)
        lua_pushnumber(L, value);
    else
        lua_pushinteger(L, static_cast<lua_Integer>(value));
}

// Picks the argument reader from the field's type. uint32_t fields go through ArgBits, the reader
// also used for type masks in the queries below; the remaining integer types go through ArgInt for
// their own width.
template <typename T> T ReadMember(lua_State* L, int index)
{
    if constexpr (std::is_floating_point_v<T>)
        return ArgFloat(L, index);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return ArgBits(L, index);
    else
        return ArgInt<T>(L, index);
}

// iClient indexes the match tables: only -1 (no client) and 0..16 are kept.
int32_t ReadClient(lua_State* L, int index, const char* function)
{
    // Checked at 64 bits before the cast, otherwise 4294967296 would turn into 0 and name the
    // first client. -1 and 16 pass; -2 and 17 are errors.
    const int64_t client = ArgInt64(L, index);
    if (client < -1 || client >= kGameClients)
        ArgError(L, function, index, lua_pushfstring(L, "client outside -1..%d", kGameClients - 1));
    return static_cast<int32_t>(client);
}

// The first name is what scripts see and the second is the path to the field, which may be nested:
// velMovex reads and writes velMove.x. decltype(o->field) gives the declared type of the field;
// wrapped in another pair of parentheses it would be a reference and ReadMember would not fit. The
// setters write directly, without limits or side effects.
#define GAMELUA_MEMBER(member, field)                                                                        \
    int GameObjectGet##member(lua_State* L)                                                                  \
    {                                                                                                        \
        GAMELUA_PROFILE("GameObjectGet" #member);                                                            \
        PushMember(L, Check(L, 1, "GameObjectGet" #member)->field);                                          \
        return 1;                                                                                            \
    }                                                                                                        \
    int GameObjectSet##member(lua_State* L)                                                                  \
    {                                                                                                        \
        GAMELUA_PROFILE("GameObjectSet" #member);                                                            \
        GameObject* o = Check(L, 1, "GameObjectSet" #member);                                                \
        o->field = ReadMember<decltype(o->field)>(L, 2);                                                     \
        return 0;                                                                                            \
    }

// A new field needs a line here and another in membersRegistered; without the second, scripts
// cannot reach it.
GAMELUA_MEMBER(nCollisionMask, nCollisionMask)
GAMELUA_MEMBER(nType, nType)
GAMELUA_MEMBER(nNetClass, nNetClass)
GAMELUA_MEMBER(nState, nState)
GAMELUA_MEMBER(nAmmo, nAmmo)
GAMELUA_MEMBER(nMass, nMass)
GAMELUA_MEMBER(nSubType, nSubType)
GAMELUA_MEMBER(velMax, velMax)
GAMELUA_MEMBER(velRotMax, velRotMax)
GAMELUA_MEMBER(accelMax, accelMax)
GAMELUA_MEMBER(accelRotMax, accelRotMax)
GAMELUA_MEMBER(velMovex, velMove.x)
GAMELUA_MEMBER(velMovey, velMove.y)
GAMELUA_MEMBER(velMovez, velMove.z)
GAMELUA_MEMBER(velRotx, velRot.x)
GAMELUA_MEMBER(velRoty, velRot.y)
GAMELUA_MEMBER(velRotz, velRot.z)
GAMELUA_MEMBER(accelMovex, accelMove.x)
GAMELUA_MEMBER(accelMovey, accelMove.y)
GAMELUA_MEMBER(accelMovez, accelMove.z)
GAMELUA_MEMBER(accelRotx, accelRot.x)
GAMELUA_MEMBER(accelRoty, accelRot.y)
GAMELUA_MEMBER(accelRotz, accelRot.z)
#undef GAMELUA_MEMBER

int GameObjectGetiClient(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetiClient");
    lua_pushinteger(L, Check(L, 1, "GameObjectGetiClient")->iClient);
    return 1;
}

// Written by hand instead of with GAMELUA_MEMBER because the value needs a range check. The names
// follow the same pattern, so the registration macro below works for this pair too.
int GameObjectSetiClient(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectSetiClient");
    GameObject* o = Check(L, 1, "GameObjectSetiClient");
    // The check comes before the assignment, so a refused number leaves the old client in place.
    o->iClient = ReadClient(L, 2, "GameObjectSetiClient");
    return 0;
}

// Builds the script names and the function names from the same token, so both accessors must exist
// under exactly this pattern, whether made by the macro or by hand.
#define GAMELUA_REGISTER_MEMBER(member)                                                                      \
    LuaRegister(funcTable, FuncCount(), "GameObjectGet" #member, GameObjectGet##member,                      \
                "GameObjectSet" #member, GameObjectSet##member)

// After the motion functions: the initialisers of one file run in order.
const int membersRegistered =
    motionRegistered + GAMELUA_REGISTER_MEMBER(nCollisionMask) + GAMELUA_REGISTER_MEMBER(nType) +
    GAMELUA_REGISTER_MEMBER(iClient) + GAMELUA_REGISTER_MEMBER(nNetClass) + GAMELUA_REGISTER_MEMBER(nState) +
    GAMELUA_REGISTER_MEMBER(nAmmo) + GAMELUA_REGISTER_MEMBER(nMass) + GAMELUA_REGISTER_MEMBER(nSubType) +
    GAMELUA_REGISTER_MEMBER(velMax) + GAMELUA_REGISTER_MEMBER(velRotMax) + GAMELUA_REGISTER_MEMBER(accelMax) +
    GAMELUA_REGISTER_MEMBER(accelRotMax) + GAMELUA_REGISTER_MEMBER(velMovex) +
    GAMELUA_REGISTER_MEMBER(velMovey) + GAMELUA_REGISTER_MEMBER(velMovez) + GAMELUA_REGISTER_MEMBER(velRotx) +
    GAMELUA_REGISTER_MEMBER(velRoty) + GAMELUA_REGISTER_MEMBER(velRotz) +
    GAMELUA_REGISTER_MEMBER(accelMovex) + GAMELUA_REGISTER_MEMBER(accelMovey) +
    GAMELUA_REGISTER_MEMBER(accelMovez) + GAMELUA_REGISTER_MEMBER(accelRotx) +
    GAMELUA_REGISTER_MEMBER(accelRoty) + GAMELUA_REGISTER_MEMBER(accelRotz);
#undef GAMELUA_REGISTER_MEMBER

// The game's own additions come after all the entries above.
const int additionsRegistered =
    membersRegistered +
    LuaRegister(funcTable, FuncCount(), "SetMessageText", SetMessageText, "SetBanner", SetBanner) +
    LuaRegister(funcTable, FuncCount(), "GameObjectSetSkin", GameObjectSetSkin) +
    LuaRegister(funcTable, FuncCount(), "SetObjective", SetObjective, "GameObjectSetPilot",
                GameObjectSetPilot);

} // namespace

// ---- queries

// GameObjectCheckSpace(o, distance, radius): nil when the way is free, else
// the instance in the way, the contact point and the contact normal.
int GameObjectCheckSpace(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectCheckSpace");
    GameObject* o = Check(L, 1, "GameObjectCheckSpace");
    CollisionResult result;
    // The contact point and normal are read from result only after a hit. With no hit the function
    // returns nothing, which a script sees as nil.
    GameObject* hit = o->CheckSpace(ArgFloat(L, 2), ArgFloat(L, 3), result);
    if (!hit)
        return 0;
    GameLuaPushInstance(L, hit);
    PushVector(L, result.point);
    PushVector(L, result.normal);
    return 3;
}

// GameObjectLineOfSight(o, target, mask)
int GameObjectLineOfSight(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectLineOfSight");
    GameObject* o = Check(L, 1, "GameObjectLineOfSight");
    // No target (nil) is always in sight.
    GameObject* target = lua_isnoneornil(L, 2) ? nullptr : Check(L, 2, "GameObjectLineOfSight");
    unsigned mask = ArgBits(L, 3);
    if (mask == 0)
        mask = (o->nType & ObjType_AnyTeam) | kObjTypeNonTeamBits;
    if (!o->LineOfSight(target, mask))
        return 0;
    lua_pushinteger(L, 1);
    return 1;
}

// GameObjectDistance(o, other)
int GameObjectDistance(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectDistance");
    GameObject* o = Check(L, 1, "GameObjectDistance");
    GameObject* other = Check(L, 2, "GameObjectDistance");
    // A script that only compares distances can save the root with GameObjectDistanceSquared and
    // compare with the squared limit, for example 100 for a distance of 10.
    lua_pushnumber(L, std::sqrt(o->DistanceSquared(other)));
    return 1;
}

// GameObjectDistanceSquared(o, other)
int GameObjectDistanceSquared(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectDistanceSquared");
    GameObject* o = Check(L, 1, "GameObjectDistanceSquared");
    GameObject* other = Check(L, 2, "GameObjectDistanceSquared");
    lua_pushnumber(L, o->DistanceSquared(other));
    return 1;
}

// GameObjectGetNearObjects(o, radius, mask)
int GameObjectGetNearObjects(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetNearObjects");
    GameObject* o = Check(L, 1, "GameObjectGetNearObjects");
    unsigned mask = ArgBits(L, 3);
    // With no mask every type matches, other teams included, unlike the default in
    // GameObjectLineOfSight.
    if (mask == 0)
        mask = ObjType_Any;
    std::vector<GameObject*> found;
    // The list is filled first and turned into instances afterwards. When nothing is near, the
    // script gets an empty table, not nil.
    o->GetNearObjects(ArgFloat(L, 2), found, mask);
    PushInstanceList(L, found);
    return 1;
}

// GameObjectGetCenter(o)
int GameObjectGetCenter(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetCenter");
    PushVector(L, Check(L, 1, "GameObjectGetCenter")->GetCenter());
    return 1;
}

// GameObjectGetAnglesTo(o, other): elevation and azimuth in degrees.
int GameObjectGetAnglesTo(lua_State* L)
{
    GAMELUA_PROFILE("GameObjectGetAnglesTo");
    GameObject* o = Check(L, 1, "GameObjectGetAnglesTo");
    GameObject* other = Check(L, 2, "GameObjectGetAnglesTo");
    float elevation = 0.0f;
    float azimuth = 0.0f;
    // Measured from this object's position to the other one's centre, not from centre to centre,
    // so swapping the two objects does not simply reverse the angles.
    GetAngles(o->GetPos(), other->GetCenter(), elevation, azimuth);
    lua_pushnumber(L, elevation);
    lua_pushnumber(L, azimuth);
    return 2;
}

// TurnToDir(o, target, c): the direction to turn towards and 1 when the
// object already faces the target within the angle whose cosine is c.
int TurnToDir(lua_State* L)
{
    GAMELUA_PROFILE("TurnToDir");
    GameObject* o = Check(L, 1, "TurnToDir");
    GameObject* target = Check(L, 2, "TurnToDir");
    const float c = ArgFloat(L, 3);
    // Both positions and the front direction come from the transforms, so if either is missing
    // there is no answer and the script gets nil.
    if (!o->GetXForm() || !target->GetXForm())
        return 0;
    Point3Vexo u = WorldPosition(target->GetXForm()) - WorldPosition(o->GetXForm());
    // A zero length means that both objects are at the same point and no direction exists; a fixed
    // unit vector takes its place so that the rest still has something to work with.
    if (u.Normalize() == 0.0f)
        u = Point3Vexo(1.0f, 0.0f, 0.0f);
    const Point3Vexo f = Forward(o);
    // With unit vectors this is the cosine of the angle between the front and the target: 1
    // straight ahead, 0 at the side, -1 directly behind.
    const float cosine = DotProd(u, f);
    // A larger cosine means a smaller angle. With c = 0.9 a cosine of 0.95 counts as facing, and
    // the exact direction to the target is returned; a cosine equal to c does not count.
    if (cosine > c) {
        PushVector(L, u);
        lua_pushinteger(L, 1);
        return 2;
    }
    // Adds just enough of the front for the sum to have the component c along it. The factor is
    // not negative here, since cosine is at most c. With f = (0, 0, 1), u = (1, 0, 0) and c = 0.5,
    // cosine is 0 and w is (1, 0, 0.5), about (0.894, 0, 0.447) once normalised: a turn towards
    // the target that still leans forward.
    Point3Vexo w = u + f * (c - cosine);
    // The two parts can cancel out: with the target directly behind, cosine is -1, and for c = 0
    // the sum is -f + f. The fixed vector then gives the object some way to turn.
    if (w.Normalize() == 0.0f)
        w = Point3Vexo(1.0f, 0.0f, 0.0f);
    PushVector(L, w);
    // Scripts must compare this second result with 1 or 0, since the number 0 is true in a Lua
    // condition.
    lua_pushinteger(L, 0);
    return 2;
}

} // namespace gamelua
