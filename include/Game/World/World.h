#pragma once

#include <Game/GameApi.h>
#include <Game/Match/Game.h>
#include <Game/Net/NetPlayout.h>
#include <Game/Core/GameEnums.h>
#include <Game/World/ObjectList.h>
#include <Utils/Point.h>
#include <Utils/Str.h>
#include <Vexo/Geometry.h>
#include <Vexo/ParticleSys.h>

#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

class LightVexo;
class CameraVexo;
struct ViewSwitches;
struct ShipCommand;
class Collider;
class GameObject;
class TimerEvent;
class World;

// One cell of the world's grid: the colliders whose boxes touch it. The
// colliders belong to their objects; a collider is listed at most once here.
struct GAME_API Sector {
    World* world = nullptr;
    std::vector<Collider*> colliders;
};

// A record of the star dust that surrounds the local ship.
struct StarDustRecord {
    Point3Vexo pos;
    float angle = 0.0f; // degrees
};

// The sun or the planet of the sky: textures, sizes, place and colour as the
// level sets them, and the corners of its quad worked out at load.
struct SkyBody {
    int texture = -1;
    int glowTexture = -1;
    float size = 0.0f;
    float glowSize = 0.0f;
    Point3Vexo pos;
    AColorVexo color{1.0f, 1.0f, 1.0f, 1.0f};
    Point3Vexo corners[4];
};

// Bounds the grid accepts from a level: more cells than this are refused.
constexpr int64_t kMaxSectorCount = 1 << 22;

// The objects of one game: every object in four lists kept in step with the
// objects' flags, the objects waiting to enter and to leave, the local
// player's ship, the sector grid and the level's sky. Objects enter and leave
// only at fixed points of the frame (AddCreatedObjects, RemoveDeletedObjects),
// so lists never change while a step walks them.
//
// The world is made and owned by its script table `w` (luaRef); it only
// lists the objects, which their own script tables own.
class GAME_API World {
public:
    // ref: the script reference of the world's table `w`.
    explicit World(int ref);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // DeleteAllObjects() and release of the sector grid.
    void Destroy();

    // Runs the level script `path` (which must define the level on `w`),
    // takes in its objects and reads the level's settings from `w`. False
    // when the script cannot be run.
    bool Load(const Str& path);
    // Calls obj:Prepare() on every object's table, in list order.
    void Prepare();
    // Replaces the material library's file. Refused (false, logged) while
    // objects of this world hold materials of the library.
    bool SetMtlLib(const Str& name);

    // ---- objects
    void DeleteObject(GameObject* obj);
    void DeleteObjectByIndex(int i);
    void DeleteAllObjects();
    // Hands a new object to the world: it enters at the next
    // AddCreatedObjects. An object already listed or already in the world is
    // ignored (false).
    bool QueueCreatedObject(GameObject* obj);
    void AddCreatedObjects();
    void RemoveDeletedObjects();
    // The object dies: listed for removal at the frame's end (once), and its
    // OnDestroy runs (on every call). A level-file object is hidden instead.
    void DiesObject(GameObject* obj);
    // Puts an object of allObjects into the one display list its flags ask for.
    void UpdateObjectLists(GameObject* obj);
    // Takes an object out of the created and the deleted lists (its table is
    // being collected or deleted by a script).
    void ForgetPendingObject(GameObject* obj);

    void SetPlayer1(GameObject* obj);
    GameObject* GetPlayer1() const { return player1; }
    int GetPlayerState() const { return playerState; }
    int NumObjs() const { return allObjects.Length(); }
    GameObject* GetObj(int i) const { return allObjects[i]; }
    // Pushes the object's script table (nil when it has none) on the
    // process's script state.
    void GetObjLua(const GameObject* obj) const;
    // Pushes `w`.
    void GetObjLua() const;
    int GetWorldObjects() const { return worldObjects; }
    int GetLuaRef() const { return luaRef; }
    bool IsLevelObject(const GameObject* obj) const;

    // The collider statistics of the grid as it is now (Load computes them
    // once the level's objects are in).
    void ComputeColliderStatistics();

    // Writes "Screens/scr" + six-digit number + ".bmp" through the render
    // system (when there is one), the first number no file has yet from the
    // last shot's on (another game's shots are kept). The number stops at
    // 999999.
    void MakeScreenShot();

    // ---- sector grid
    // Builds the grid from `w` (collisions, xSectors, ySectors, zSectors,
    // sectorSize). A grid with a count below 1, too many cells or a size that
    // is not a finite number above 0 is refused (false, logged); no grid is
    // made then.
    bool InitSectors();
    // The same from given values (InitSectors reads them from `w`). Objects
    // already in the world are entered into the new grid.
    bool SetSectorGrid(int nx, int ny, int nz, float size);
    bool HasSectors() const { return !sectors.empty(); }
    void CalcSectors(const Point3Vexo& p, int& x, int& y, int& z) const;
    void CalcSectors(const Box3Vexo& b, int& x0, int& x1, int& y0, int& y1, int& z0, int& z1) const;
    void CalcSectors(const Collider* c, int& x0, int& x1, int& y0, int& y1, int& z0, int& z1) const;
    int GetSectorIndex(int x, int y, int z) const { return x + y * xSectors + z * sectorsPerLayer; }
    void AddToSectors(GameObject* obj);
    void RemoveFromSectors(GameObject* obj);
    // After TransformColliders moved the colliders of an object in the grid
    // (the same collider objects): a collider whose cells are unchanged
    // stays listed as it is, one whose cells changed leaves only the cells
    // it left and enters only the new ones; an unlisted one is entered.
    void UpdateSectors(GameObject* obj);
    bool IsInSectors(const GameObject* obj) const;
    // Called by a loop that moves allObjects[i] next: asks the processor
    // ahead of time for the memory that moving the objects after it reads,
    // so that a big world's step waits less on memory; a hint only.
    void PrefetchMovesAhead(int i) const;
    int NumColliders() const;
    const Sector* GetSector(int i) const;

    // Sweeps `moved` (now) from `previous` (last frame) against the colliders
    // of the cells the swept box touches; keeps the earliest contact.
    bool FindCollision(Collider* moved, Collider* previous, CollisionResult& result);
    // The first contact along the segment, walking the cells it crosses from
    // its start; contacts in the last thousandth of the segment are not found.
    bool IntersectSegment(const Segment& s, unsigned mask, CollisionResult& result);
    // Box tests against the colliders of every cell of the segment's box.
    bool IntersectSegmentAABB(const Segment& s, unsigned mask, CollisionResult& result);
    // The object closest to self's front direction (cosine >= 0.99) among
    // all objects that can be hit; null when none.
    GameObject* FindNearRay(GameObject* self, const Segment& s, unsigned mask);
    // What the player aims at from origin along dir.
    GameObject* FindSelection(GameObject* self, const Point3Vexo& origin, const Point3Vexo& dir);
    // Objects of mask (other than self) with colliders in the sectors whose
    // centre is within radius of self's centre, appended once each.
    void GetNearObjects(const GameObject* self, float radius, std::vector<GameObject*>& result,
                        unsigned mask) const;

    // The last collider hit by a collision response, while it still exists.
    Collider* GetLastHitCollider() const;
    void SetLastHit(GameObject* obj, const Collider* c, const Point3Vexo& contact);

    // ---- sky data (stars, star dust) prepared for the world renderer
    // The star field: `stars` particles on a sphere of radius 25, dimmed
    // near the sun's direction.
    void InitStars();
    // `starDust` records in the cube of half-size starDustDist around centre.
    void InitStarDust(const Point3Vexo& centre);
    // Keeps the dust in the cube around the local ship.
    void UpdateStarDust();

    // ---- drawing, defined by the world renderer
    void Render(CameraVexo* camera, const ViewSwitches& switches);
    void RenderSkyBox(CameraVexo* camera);
    void RenderStarDust();
    float GetGlowIntens(CameraVexo* camera, const Point3Vexo& eye, const Point3Vexo& point,
                        bool externalView = false);
    void RenderSound(CameraVexo* camera);

    // ---- ship control
    // Flies ship for dt seconds as command says (a missing ship: Fire asks
    // the server for a new one).
    void PlayerControl(GameObject* ship, int client, float dt, const ShipCommand& command);
    void SelectTarget(GameObject* ship);

    // ---- frame steps
    // One frame of the server (and of single player).
    void ServerLive();
    // Calls w:CreatePlayer(client, name, team, ship) and makes its result a
    // player's ship of that client.
    GameObject* CreatePlayerObject(int client, const Str& name, int team, const Str& ship);
    // Reads collisions, airResist, gravity, cushionForceRange from `w` and
    // the auto-levelling switch from cfg.
    void ReadPhysicsSettings();
    // Moves one object for a frame: MoveCollide when it collides, else
    // MoveNoCollide.
    void MoveObject(GameObject* obj, float dt);

    // ---- replication, server side: what goes out to the clients. client 0
    // or less sends to every client.
    void SendCreateObject(GameObject* o, int client);
    void SendShortCreateObject(GameObject* o, int client);
    // Updates of the objects first .. last - 1 (all when last <= first) to
    // one client, or with client 0 to every client heard within 0.5 s.
    void SendUpdateObjects(int client, int first, int last);
    // A modification of the object, only when its net-update flag is set
    // (the flag is cleared).
    void SendModifyObject(int index);
    void SendDeleteObject(const GameObject* o);
    // The send pass of one object: its update (a player's ship) or its
    // modification, then its queued commands and its pending sound.
    void SendObjectState(int index);
    // One object entered the world (short create for shots and particles,
    // else full create and update).
    void AnnounceCreatedObject(GameObject* o);

    // ---- replication, client side (also the demo player). Each applies a
    // record already checked by the NetCheck* functions; indices and
    // references are checked again against this world.
    void CreateReceivedObject(const NetPackCreate& r);
    void CreateShortReceivedObject(NetPackCreateShort& r);
    void UpdateReceivedObject(const NetPackUpdate& r);
    void ModifyReceivedObject(const NetPackModify& r);
    void ExecCommand(const NetPackCommand& r);
    void ExecCommand(const NetPackSound& r);
    void DestroyReceivedObject(const NetPackDestroy& r);
    // Applies one whole message from the server (as a receive function or a
    // demo file hands it out). False when it was dropped as invalid.
    bool ApplyServerMessage(const unsigned char* message);
    // Frees what the network layer made for this world: the objects received
    // from the server and their lights.
    void FreeReceivedObjects();

    // ---- match flow, server side
    // Applies one whole message from client `client` (the connection's own
    // slot); false when it was dropped.
    bool ApplyClientMessage(int client, const unsigned char* message);
    // Whether client's connection has been admitted by its user information.
    bool IsAdmitted(int client) const;
    // Takes every new connection and reads every client's messages.
    void AcceptNewClients();
    void ReceiveFromClients();
    // The send pass: objects, then changed scores and slots.
    void SendPass();
    void SendObjectStates();

    // One frame of a client.
    void ClientLive();
    // The transport part of a frame alone (a paused networked game):
    // receive, keep the connection alive, send idle input.
    void NetworkIdle();
    // One frame of demo playback instead of the client frame: the due
    // records applied as the client applies messages, the viewer switch
    // (Space), the playback keys, and the motion and smoothing of a client.
    void DemoPlayer();
    // The viewer follows the next client (after the current one, modulo 17)
    // whose ship exists, has a transform and is alive.
    void SwitchDemoView();

    // Ship of a client (0..16) in the transport's players table; null when
    // none, out of range or without a transport.
    // The ship of each client id (0: the server's own player): the players'
    // table of this world, kept by the server and client steps.
    GameObject* GetPlayerShip(int client) const;
    void SetPlayerShip(int client, GameObject* ship);

    // ---- object lists (index slots fixed: all 0, opaque 1, transparent 2,
    // hidden 3)
    ObjectList allObjects{0};
    ObjectList hiddenObjects{3};
    ObjectList opaqueObjects{1};
    ObjectList transparentObjects{2};
    bool collisions = true;

    // ---- sector grid; cells x fastest, then y, then z
    std::vector<Sector> sectors;
    float sectorSize = 64.0f;
    Box3Vexo worldBox;
    int xSectors = 0;
    int ySectors = 0;
    int zSectors = 0;
    int sectorCount = 0;
    int sectorsPerLayer = 0;

    // ---- sky settings read by Load
    int stars = 0;
    int bigStars = 0;
    int starDustDist = 0;
    int starDust = 0;
    int bigDust = 0;

    std::vector<GameObject*> deletedObjects;
    std::vector<GameObject*> createdObjects;
    int luaRef = -1;
    int player1Ref = -1;
    int playerState = 1; // 1 no ship yet, 2 a ship is followed, 3 the ship was lost
    GameObject* player1 = nullptr;
    GameObject* selection = nullptr;
    Str strWorldFile;
    uint32_t collisionTicks = 0;
    uint32_t scriptTicks = 0;
    uint32_t soundTicks = 0;

    // ---- collider statistics of the loaded level
    int collidersMin = 0;
    int collidersMax = 0;
    int collidersTotal = 0;
    int collidersDuplicated = 0;
    float collidersAverage = 0.0f;

    uint32_t screenshotCount = 0;
    std::vector<TimerEvent*> timerEvents; // ascending next firing time
    Point3Vexo gravity;
    int autoLevel = 1;
    int worldObjects = 0;
    float airResist = 0.0f;
    float cushionForceRange = 0.0f;

    // ---- sky, drawn by the world renderer
    int skyTex[6] = {-1, -1, -1, -1, -1, -1};
    int starTexture = -1;
    float starBlink = 0.0f;
    ParticleSysVexo starParticles; // the star field
    std::vector<float> starSizes;  // one size per star
    std::vector<StarDustRecord> starDustRecords;
    SkyBody planet;
    SkyBody sun;
    float sunGlowIntensity = 0.0f;
    // The sun glow's rim: 16 distances beyond the disc's edge (fractions of
    // its radius), the set they move from and towards, and when the set
    // they move towards was drawn.
    float sunRimFrom[16] = {};
    float sunRimTo[16] = {};
    uint32_t sunRimTime = 0;

    // ---- debug drawing: the last collision (kept as the object, its index in
    // allObjects and the collider's index, read through GetLastHitCollider)
    // and the last checked ray
    GameObject* lastHitObject = nullptr;
    int lastHitObjectIndex = -1;
    int lastHitColliderIndex = -1;
    Point3Vexo lastContact;
    Point3Vexo lastCheckPoint;

    // ---- frame bookkeeping of the server step
    // Frame time of a step when no Game object exists (tests, tools).
    float defaultStepSeconds = 1.0f / 60.0f;
    uint32_t frameStartTime = 0;
    uint32_t lastSendTime = 0;
    uint32_t lastAcceptTime = 0;
    // Game time of the last CAPTURE scoring (the mode rules' clock).
    uint32_t lastCaptureScoreTime = 0;

    // ---- network bookkeeping
    // Objects and lights made for records from the server; this world frees
    // them (they have no script table).
    std::vector<GameObject*> receivedObjects;
    std::unordered_map<const GameObject*, LightVexo*> receivedLights;
    // Server: per client, the transport's connection stamp when its user
    // information was taken (0: not admitted), and the real time of its last
    // input.
    GameObject* playerShips[kNetPeerCount] = {};
    uint32_t admittedConnection[kNetPeerCount] = {};
    uint32_t lastInputTime[kNetPeerCount] = {};
    // Client: when the last input went out and the angles it carried.
    uint32_t lastInputSent = 0;
    Point3Vexo lastSentAngles;
    uint32_t lastIdleInput = 0;
    // Client: the pass clock of the server's send passes, at which remote
    // ships are drawn (NetPlayout.h).
    NetPlayout playout;
    // Client: the file of the setting dbg_drawlog (the drawn position of
    // every remote ship, each frame) while it is set, and its name.
    std::FILE* drawLog = nullptr;
    Str drawLogName;

private:
    // DeleteAllObjects is clearing the world (the game ends): a ship deleted
    // now has not died.
    bool clearing = false;

    void AddObject(GameObject* obj);
    // Enters one collider of `owner` (not listed yet) into the cells its box
    // touches and notes them on the owner.
    void AddToSectors(GameObject* owner, Collider* c);
    void ReadLevelSettings();
    void ClearReferencesTo(GameObject* obj);
    bool ClipToWorldBox(const Segment& s, float& tEnter, float& tExit) const;
    bool TestCell(int cell, const Segment& piece, unsigned mask, CollisionResult& result);

    void ClampCells(int& x0, int& x1, int& y0, int& y1, int& z0, int& z1) const;

    // RemoveFromSectors' list of the colliders leaving, kept to spare an
    // allocation per call.
    std::vector<const Collider*> leavingColliders;

    // PrefetchMovesAhead's stages follow the pointers: 0 the object itself,
    // 1 what it points to (transforms, collider lists), 2 the colliders and
    // the cells they are listed in, 3 those cells' lists. Stage 0 runs
    // kPrefetchStep objects before stage 1, and so on; stage 3 for the
    // object after the one being moved.
    static constexpr int kPrefetchStep = 4;
    void PrefetchMove(const GameObject& obj, int stage) const;
    bool hiddenLevelObjectLogged = false;
};
