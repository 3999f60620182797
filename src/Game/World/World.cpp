/*
 * Keeps a world's objects from creation to removal and loads the level they belong to. New objects
 * wait in one queue until AddCreatedObjects enters them into the object lists and sectors; dying
 * ones wait in another until RemoveDeletedObjects passes them to DeleteObject, so queuing never
 * alters the lists themselves. Load runs the level script, enters what was queued, counts the
 * level's objects, and then reads sky, star and dust settings from the world's Lua table. The
 * local player's ship is tracked alongside, and deleting an object also clears the world's
 * pointers to it.
 */
#include <Game/World/ScriptProblems.h>
#include <Game/World/World.h>

#include "World/WorldScript.h"

#include <Game/Match/Game.h>
#include <Game/Match/GameHooks.h>
#include <Game/Net/Network.h>
#include <Game/World/Event.h>
#include <Game/World/GameObject.h>
#include <Game/World/ScriptCall.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowSystem.h>
#include <Vexo/Collider.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <climits>

namespace {

constexpr uint32_t kLastScreenshotNumber = 999999;

// Drops every entry equal to the pointer and keeps the order of the rest; a pointer that is not in
// the list changes nothing.
void RemoveFromVector(std::vector<GameObject*>& list, const GameObject* obj)
{
    list.erase(std::remove(list.begin(), list.end(), obj), list.end());
}

bool Contains(const std::vector<GameObject*>& list, const GameObject* obj)
{
    return std::find(list.begin(), list.end(), obj) != list.end();
}

} // namespace

World::World(int ref) : luaRef(ref)
{
    worldBox.Init();
}

World::~World()
{
    Destroy();
    // Cleared only while it still points here, so destroying an old world does not detach one that
    // has already taken its place.
    if (game && game->world == this)
        game->world = nullptr;
}

void World::Destroy()
{
    // The queues are emptied after the deletions, so whatever was queued meanwhile is dropped as
    // well. The sector counts return to zero together with the storage, because
    // ComputeColliderStatistics indexes that storage by sectorCount.
    FreeReceivedObjects();
    DeleteAllObjects();
    createdObjects.clear();
    deletedObjects.clear();
    sectors.clear();
    sectors.shrink_to_fit();
    xSectors = ySectors = zSectors = sectorCount = sectorsPerLayer = 0;
}

// ---- object life cycle

bool World::QueueCreatedObject(GameObject* obj)
{
    // Null, an object already in the world and one already waiting are refused, so an object can
    // be queued only once.
    if (!obj || allObjects.Contains(obj) || Contains(createdObjects, obj))
        return false;
    createdObjects.push_back(obj);
    return true;
}

void World::AddObject(GameObject* obj)
{
    // An object that is not newly inserted stops here and is not filed a second time.
    if (!allObjects.Insert(obj))
        return;
    UpdateObjectLists(obj);
    // Taken out before being put in, so sector entries left from earlier cannot become duplicates.
    RemoveFromSectors(obj);
    AddToSectors(obj);
}

void World::AddCreatedObjects()
{
    if (createdObjects.empty())
        return;
    // Taken first, so that anything queued while these enter waits for the
    // next call instead of changing the list being walked.
    std::vector<GameObject*> entering;
    entering.swap(createdObjects);
    // One time stamp in seconds for the whole batch: 2500 ticks at 1000 ticks per second give 2.5.
    // Without a game it is 0.
    const float now =
        game ? static_cast<float>(game->gameTime) / static_cast<float>(TimeSystem::TicksPerSecond()) : 0.0f;
    for (GameObject* obj : entering) {
        AddObject(obj);
        obj->creationTime = now;
        AnnounceCreatedObject(obj);
    }
}

// Files an object of the world in exactly one of the three drawing lists. Calling it again after a
// change of the visible or transparent flag moves the object to its new list.
void World::UpdateObjectLists(GameObject* obj)
{
    if (!obj || !allObjects.Contains(obj))
        return;
    // Hidden is the default: the transparent flag counts only for a visible object.
    ObjectList* wanted = &hiddenObjects;
    if (obj->GetFlag(OBJF_VISIBLE))
        wanted = obj->GetFlag(OBJF_TRANSPARENT) ? &transparentObjects : &opaqueObjects;
    for (ObjectList* list : {&hiddenObjects, &opaqueObjects, &transparentObjects})
        if (list != wanted)
            list->Remove(obj);
    wanted->Insert(obj);
}

bool World::IsLevelObject(const GameObject* obj) const
{
    // The index is compared with the count Load took before running Prepare. With 40 level
    // objects, indices 0 to 39 belong to the level and later arrivals do not.
    return obj && allObjects.Contains(obj) && obj->listIndex[0] < worldObjects;
}

// Ends an object's life in the game without taking it out of the lists. A level object is only
// hidden, while any other waits for RemoveDeletedObjects.
void World::DiesObject(GameObject* obj)
{
    if (!obj)
        return;
    if (IsLevelObject(obj)) {
        // Level objects keep their places: clients, movement, targeting and
        // the radar treat every index below the level's count as the level's.
        // A dead one is hidden and can no longer be hit.
        obj->ClearFlag(OBJF_VISIBLE);
        obj->ClearFlag(OBJF_COLLIDE_IS_HIT);
        obj->SetFlag(OBJF_NET_UPDATE);
        // The flag belongs to the world, so the message appears for the first such object and not
        // for each one.
        if (!hiddenLevelObjectLogged) {
            LogPrint("World::DiesObject(): level object '%s' is hidden, not removed\n", obj->name);
            hiddenLevelObjectLogged = true;
        }
    } else if (!Contains(deletedObjects, obj)) {
        deletedObjects.push_back(obj);
    }
    lua_State* L = GetLuaState();
    // OnDestroy runs at once, while the object's script table is still referenced; DeleteObject
    // releases that reference later.
    if (L && worldscript::HasRef(obj->luaRef)) {
        LuaStackBlock block(L);
        GameLuaCallMethod(L, obj->luaRef, "OnDestroy", 0, 0, false);
    }
}

void World::RemoveDeletedObjects()
{
    if (deletedObjects.empty())
        return;
    // The queue is swapped out because DeleteObject erases the object from deletedObjects, which
    // would invalidate iterators into it. Objects that die during this walk wait for the next
    // call.
    std::vector<GameObject*> leaving;
    leaving.swap(deletedObjects);
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
        // The clients are told first, while the object is still in its lists; DeleteObject removes
        // it from them.
        if (netSys && netSys->isServer)
            SendDeleteObject(*it);
        DeleteObject(*it);
    }
}

// Takes the object out of both queues, so that a later AddCreatedObjects or RemoveDeletedObjects
// does not meet an object that is already gone.
void World::ForgetPendingObject(GameObject* obj)
{
    RemoveFromVector(createdObjects, obj);
    RemoveFromVector(deletedObjects, obj);
}

// Resets the pointers that the game and the world hold to an object being removed. The hit indices
// are reset with the hit object because they describe it.
void World::ClearReferencesTo(GameObject* obj)
{
    if (game && game->target == obj)
        game->target = nullptr;
    if (selection == obj)
        selection = nullptr;
    if (lastHitObject == obj) {
        lastHitObject = nullptr;
        lastHitObjectIndex = lastHitColliderIndex = -1;
    }
    // The objects that refer to it are listed with it: no scan of the world.
    obj->ForgetReferences();
    for (GameObject*& ship : playerShips)
        if (ship == obj)
            ship = nullptr;
}

// Takes an object out of the world in a fixed order: sectors and lists, queues, player role,
// script entry, remaining pointers, events, and its Lua reference last. The steps in between still
// read its flags, name, client number and transform, so these must stay valid until the end.
void World::DeleteObject(GameObject* obj)
{
    if (!obj)
        return;
    RemoveFromSectors(obj);
    for (ObjectList* list : {&allObjects, &opaqueObjects, &transparentObjects, &hiddenObjects})
        list->Remove(obj);
    ForgetPendingObject(obj);
    // SetPlayer1 reads the old ship's transform to place the view and the dust, so it has to run
    // while the ship is intact.
    const bool wasPlayer1 = obj == player1;
    if (wasPlayer1)
        SetPlayer1(nullptr);
    // Before the players table is cleared: the ship's client is needed below.
    if (obj->GetFlag(OBJF_PLAYER) && game && game->isServer) {
        // Silent while DeleteAllObjects empties the world, as those ships are cleared away and not
        // killed.
        if (!clearing)
            game->Hooks().ConsoleLine((std::string(obj->name) + " dies").c_str());
        lua_State* L = GetLuaState();
        if (L && obj->iClient >= 0 && obj->iClient < kNetPeerCount) {
            LuaStackBlock block(L);
            worldscript::PushRef(L, luaRef);
            worldscript::GetField(L, -1, "pc");
            if (lua_istable(L, -1)) {
                // Assigning nil removes this client's entry from the world's pc table. The raw
                // write runs no metamethod.
                lua_pushnil(L);
                lua_rawseti(L, -2, obj->iClient);
            }
        }
    }
    ClearReferencesTo(obj);
    // Runs from the end and checks the size again, since one deletion may take further events with
    // it. If deleting event 4 of 0 to 4 also removes event 3, index 3 is skipped and the loop goes
    // on at 2.
    for (int i = static_cast<int>(obj->events.size()) - 1; i >= 0; --i) {
        if (i < static_cast<int>(obj->events.size()))
            obj->DeleteEvent(i);
    }
    lua_State* L = GetLuaState();
    if (L && worldscript::HasRef(obj->luaRef))
        LuaUnref(L, obj->luaRef);
    // With -1 the object counts as having no table, so the released reference is neither used nor
    // released again.
    obj->luaRef = -1;
}

void World::DeleteObjectByIndex(int i)
{
    if (GameObject* obj = allObjects.At(i))
        DeleteObject(obj);
}

void World::DeleteAllObjects()
{
    clearing = true;
    // The length is read anew each time, so the loop stays correct if a deletion removes other
    // objects too. It ends only because DeleteObject takes its object out of allObjects.
    while (!allObjects.Empty())
        DeleteObject(allObjects[allObjects.Length() - 1]);
    clearing = false;
}

// ---- local player

void World::SetPlayer1(GameObject* obj)
{
    Point3Vexo centre;
    if (obj) {
        // The camera follows only a heading-pitch-roll transform; for any
        // other it keeps its anchor.
        if (game)
            game->Hooks().FollowPlayerShip(obj->xform, true);
        // State 2 stands for having a ship and 3 for having lost it. On a loss player1Ref keeps
        // its last value.
        playerState = 2;
        player1Ref = obj->luaRef;
        if (game && !game->isServer && netSys)
            obj->iClient = netSys->localClientId;
        if (obj->xform)
            centre = obj->xform->GetWorldOrigin();
    } else {
        // The anchor takes the old ship's place, so the view stays where the
        // ship was lost.
        if (game)
            game->Hooks().FollowPlayerShip(player1 ? player1->xform : nullptr, false);
        if (player1 && player1->xform)
            centre = player1->xform->GetWorldOrigin();
        playerState = 3;
    }
    // Assigned only now because the branch for a lost ship still reads the old pointer.
    player1 = obj;
    InitStarDust(centre);
}

GameObject* World::GetPlayerShip(int client) const
{
    if (client < 0 || client >= kNetPeerCount)
        return nullptr;
    return playerShips[client];
}

void World::SetPlayerShip(int client, GameObject* ship)
{
    if (client >= 0 && client < kNetPeerCount)
        playerShips[client] = ship;
}

void World::GetObjLua(const GameObject* obj) const
{
    // Pushes one value, nil for a null object, which the caller must pop. Without a Lua state
    // nothing is pushed.
    lua_State* L = GetLuaState();
    if (L)
        worldscript::PushRef(L, obj ? obj->luaRef : -1);
}

void World::GetObjLua() const
{
    lua_State* L = GetLuaState();
    if (L)
        worldscript::PushRef(L, luaRef);
}

// ---- level loading

bool World::Load(const Str& path)
{
    // The old objects go before the script runs, so a failed load leaves the world without them,
    // but strWorldFile still names the previous level.
    DeleteAllObjects();
    lua_State* L = GetLuaState();
    if (!L)
        return false;
    // The level is found through the data search path like every script.
    if (LuaDoFile(L, path) != LUA_OK)
        return false;
    strWorldFile = path;
    AddCreatedObjects();
    // Counted after the script's objects have entered and before Prepare runs, so objects created
    // by Prepare do not count as level objects.
    worldObjects = NumObjs();
    Prepare();
    ReadLevelSettings();
    if (lua_State* state = GetLuaState()) {
        LuaStackBlock block(state);
        worldscript::PushRef(state, luaRef);
        CheckLevelFields(state, -1, path);
    }
    ComputeColliderStatistics();
    return true;
}

namespace {

int LoadTextureField(lua_State* L, int table, const char* key)
{
    Str name;
    // A missing, empty or refused name gives -1, which the callers treat as no texture.
    if (!worldscript::GetString(L, table, key, name) || name.IsEmpty() || !LuaAllowDataName(L, name, key))
        return -1;
    return texLib.LoadTexture(name, 0);
}

// Without a table under the key the body stays as it was. With one, missing textures become -1 and
// missing sizes 0, while a missing position or colour component keeps its earlier value.
void ReadSkyBody(lua_State* L, int worldTable, const char* key, SkyBody& body)
{
    LuaStackBlock block(L);
    worldscript::GetField(L, worldTable, key);
    const int table = lua_gettop(L);
    if (!lua_istable(L, table))
        return;
    body.texture = LoadTextureField(L, table, "texture");
    body.glowTexture = LoadTextureField(L, table, "glowtexture");
    body.size = worldscript::GetFloat(L, table, "size", 0.0f);
    body.glowSize = worldscript::GetFloat(L, table, "glowsize", 0.0f);
    worldscript::GetField(L, table, "pos");
    worldscript::ToPoint(L, -1, body.pos);
    lua_pop(L, 1);
    worldscript::GetField(L, table, "color");
    if (lua_istable(L, -1)) {
        const int color = lua_gettop(L);
        const int components = std::min<int>(4, static_cast<int>(lua_rawlen(L, color)));
        for (int i = 0; i < components; ++i) {
            lua_rawgeti(L, color, i + 1);
            if (lua_type(L, -1) == LUA_TNUMBER)
                body.color[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // The quad faces the origin, where the sky is drawn from.
    Point3Vexo front = body.pos.Normalized();
    // A body at the origin has no direction, so the y axis stands in for it.
    if (front.LengthSq() == 0.0f)
        front = Point3Vexo::yAxis;
    Point3Vexo side = CrossProd(front, Point3Vexo::zAxis);
    // Straight above or below the origin the cross product vanishes, and the x axis serves as the
    // side.
    if (side.LengthSq() < 1e-6f)
        side = Point3Vexo::xAxis;
    side.Normalize();
    const Point3Vexo up = CrossProd(side, front);
    // With pos (0, 100, 0) and size 20, side is the x axis and up the z axis, so the corners run
    // from (-10, 100, -10) through (10, 100, -10) and (10, 100, 10) to (-10, 100, 10).
    const float half = body.size * 0.5f;
    body.corners[0] = body.pos - side * half - up * half;
    body.corners[1] = body.pos + side * half - up * half;
    body.corners[2] = body.pos + side * half + up * half;
    body.corners[3] = body.pos - side * half + up * half;
}

} // namespace

void World::ReadLevelSettings()
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    worldscript::PushRef(L, luaRef);
    // An absolute index, because the reads below push more values and would shift a relative one.
    const int w = lua_gettop(L);
    if (!lua_istable(L, w))
        return;
    stars = std::max(0, worldscript::GetInt(L, w, "stars", 0));
    starDust = std::max(0, worldscript::GetInt(L, w, "stardust", 0));
    bigDust = std::clamp(worldscript::GetInt(L, w, "bigdust", 0), 0, starDust);
    starDustDist = std::max(0, worldscript::GetInt(L, w, "stardustdist", 0));
    const int bigPercent = std::clamp(worldscript::GetInt(L, w, "bigstars", 0), 0, 100);
    // bigstars is a percentage: 25 with 1000 stars gives 250, rounded down where needed. The
    // product is formed in 64 bits because a large star count times 100 can overflow an int.
    bigStars = static_cast<int>(static_cast<int64_t>(bigPercent) * stars / 100);
    starTexture = LoadTextureField(L, w, "starTex");
    ReadSkyBody(L, w, "planet", planet);
    ReadSkyBody(L, w, "sun", sun);
    starBlink = worldscript::GetFloat(L, w, "starblink", 0.0f);
    starParticles.SetParams(3, starBlink, Point3Vexo::origin);

    // Texture setup and the star and dust geometry need a renderer; without one only the settings
    // are kept.
    if (RenderSystem::instance) {
        for (int id : {starTexture, planet.texture, planet.glowTexture, sun.texture, sun.glowTexture})
            if (id >= 0)
                texLib.SetupTexture(id);
        InitStars();
        InitStarDust(player1 && player1->xform ? player1->xform->GetWorldOrigin() : Point3Vexo::origin);
    }

    worldscript::GetField(L, w, "skyTex");
    if (lua_istable(L, -1)) {
        const int sky = lua_gettop(L);
        for (int i = 0; i < 6; ++i) {
            lua_rawgeti(L, sky, i + 1);
            // Lua entries 1 to 6 fill skyTex[0] to skyTex[5]. An entry that is not a non-empty,
            // permitted string leaves its slot unchanged.
            if (lua_type(L, -1) == LUA_TSTRING && lua_rawlen(L, -1) > 0 &&
                LuaAllowDataName(L, lua_tostring(L, -1), "skyTex"))
                skyTex[i] = texLib.LoadTexture(Str(lua_tostring(L, -1)), 0);
            lua_pop(L, 1);
        }
    }
}

void World::ComputeColliderStatistics()
{
    collidersMax = -2147483647;
    // These start values survive if nothing replaces them: the minimum stays at 2147483647 when no
    // sector holds a collider.
    collidersMin = 2147483647;
    int64_t sum = 0;
    int occupied = 0;
    double duplicated = 0.0;
    for (int i = sectorCount - 1; i >= 0; --i) {
        const Sector& sector = sectors[static_cast<size_t>(i)];
        const int n = static_cast<int>(sector.colliders.size());
        collidersMax = std::max(collidersMax, n);
        if (n > 0) {
            ++occupied;
            collidersMin = std::min(collidersMin, n);
            sum += n;
        }
        for (const Collider* c : sector.colliders) {
            int x0, x1, y0, y1, z0, z1;
            CalcSectors(c, x0, x1, y0, y1, z0, z1);
            const double cells = static_cast<double>(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
            // A collider is listed in each sector it spans, and each listing adds its share of the
            // surplus. One spanning 2 x 2 x 1 sectors is met four times and adds 3/4 each time, so
            // 3 of its 4 listings are taken off the total.
            duplicated += (cells - 1.0) / cells;
        }
    }
    collidersAverage = occupied > 0 ? static_cast<float>(static_cast<double>(sum) / occupied) : 0.0f;
    collidersDuplicated = static_cast<int>(duplicated);
    collidersTotal = static_cast<int>(sum) - collidersDuplicated;
}

void World::Prepare()
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    // Prepare may create objects; they wait in createdObjects, so the walk
    // over allObjects is safe.
    for (int i = 0; i < NumObjs(); ++i) {
        LuaStackBlock block(L);
        GameLuaCallMethod(L, allObjects[i]->luaRef, "Prepare", 0, 0, true);
    }
}

// Replaces the material library, but refuses while an entered or queued object points to one of
// its materials, since freeing the library would leave that pointer dangling. An empty name just
// unloads the library and succeeds.
bool World::SetMtlLib(const Str& name)
{
    auto holdsLibraryMaterial = [](const GameObject* obj) {
        if (!obj->material)
            return false;
        for (int id = 0; id < mtlLib.NumFiles(); ++id)
            if (mtlLib.GetObject(id) == reinterpret_cast<const Saveable*>(obj->material))
                return true;
        return false;
    };
    for (const GameObject* obj : allObjects)
        if (holdsLibraryMaterial(obj)) {
            LogPrint("World::SetMtlLib(): '%s' still uses a material of the library; not replaced\n",
                     obj->name);
            return false;
        }
    for (const GameObject* obj : createdObjects)
        if (holdsLibraryMaterial(obj)) {
            LogPrint("World::SetMtlLib(): '%s' still uses a material of the library; not replaced\n",
                     obj->name);
            return false;
        }
    mtlLib.SetFileName(name);
    mtlLib.FreeThis();
    if (!name.IsEmpty())
        return mtlLib.Load();
    return true;
}

void World::MakeScreenShot()
{
    // The first free name from the last shot on: a game's shots never write
    // over an earlier game's or the menu's.
    const int number = RenderSystem::FreeScreenShotNumber(static_cast<int>(screenshotCount));
    if (game)
        game->Hooks().ScreenShot(RenderSystem::ScreenShotName(number));
    // The next search starts one past this shot, so 7 is followed by 8, and the start never
    // exceeds the last number.
    screenshotCount = std::min(static_cast<uint32_t>(number) + 1, kLastScreenshotNumber);
}
