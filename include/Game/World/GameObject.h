#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetMessages.h>
#include <Game/Net/NetPlayout.h>
#include <Game/Core/GameEnums.h>
#include <Utils/Matrix.h>
#include <Utils/Point.h>
#include <Utils/Str.h>
#include <Vexo/Geometry.h>
#include <Vexo/ParticleSys.h>

#include <cstdint>
#include <vector>

class CameraVexo;
struct ViewSwitches;
class Collider;
class Event;
class LightVexo;
class MaterialVexo;
class Model;
class Voice;
class World;
class XForm;

// Bits of GameObject::flags.
enum GameObjectFlag : uint8_t {
    OBJF_VISIBLE = 0x01,
    OBJF_TRANSPARENT = 0x02, // set and cleared by UpdateTransparency only
    OBJF_MOVES = 0x04,
    OBJF_ROTATES = 0x08,
    OBJF_PLAYER = 0x10,
    OBJF_COLLIDE_HITS = 0x20,   // moved with MoveCollide
    OBJF_COLLIDE_IS_HIT = 0x40, // colliders listed in the sectors
    OBJF_NET_UPDATE = 0x80,     // changed, must be sent to clients
};
constexpr uint8_t kInitialObjectFlags = 0x6D;

// Bits of GameObject::targetFlag (bits 5 to 7 hold the aiming ship's team).
enum TargetFlagBit : uint8_t {
    TARGETF_LOCKED = 0x02,
    TARGETF_AIMED = 0x04,
    TARGETF_INCOMING = 0x08,
    TARGETF_HOLDS_LOCK = 0x10,
};

constexpr int kObjectNameSize = 16;

// Everything that exists in a world: ships, stations, tools, shots, missiles,
// particle effects, scenery. It carries its identity towards the rules and
// the network, its motion state, its transform, the resources it shows and
// plays, its collision volumes, its events and the reference of its script
// table. The world moves it once per frame (MoveNoCollide or MoveCollide).
//
// Every operation that changes the transform, the flags, the model or the
// colliders takes the object out of the current world's sectors before the
// change and enters it again after, so the grid stays exact.
class GAME_API GameObject {
public:
    GameObject();
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // ---- flags
    void SetFlag(uint8_t f);
    void ClearFlag(uint8_t f);
    void SetFlags(uint8_t f);
    void SetFlag(uint8_t f, bool on);
    bool GetFlag(uint8_t f) const { return (flags & f) != 0; }
    uint8_t GetFlags() const { return flags; }
    void SetColliderType(uint8_t t);
    uint8_t GetColliderType() const { return colliderType; }

    // ---- type filter and teams
    // Whether this object's type matches mask: a mask that names teams
    // matches objects of those teams and objects without a team; a mask
    // without team bits matches only objects without a team.
    bool Filter(uint32_t mask) const;
    uint32_t GetTeamMask() const { return nType & ObjType_AnyTeam; }
    // 0 to 3, or -1 without a team.
    int GetTeam() const;
    void GetTeamColor(AColorVexo& color) const;
    static AColorVexo TeamColor(int team);

    // ---- transform (each does nothing without a transform)
    void SetPos(float x, float y, float z);
    void SetPos(const Point3Vexo& p);
    Point3Vexo GetPos() const;
    void ForwardBack(float d);
    void UpDown(float d);
    void LeftRight(float d);
    // Rotation in degrees (x pitch, y roll, z heading): only for a plain
    // heading-pitch-roll transform (billboards and bones derive from it but
    // place themselves); GetRot gives the origin otherwise.
    void SetRot(float x, float y, float z);
    void SetRot(const Point3Vexo& r);
    Point3Vexo GetRot() const;
    void RotLeftRight(float a);
    void LookUpDown(float a);
    void RollRightLeft(float a);
    void SetDir(const Point3Vexo& v);
    // Takes ownership of x. Refused (false) for null, for a transform that
    // another object or the engine owns, or one that is this object's own.
    bool SetXForm(XForm* x);
    // Deletes the transform the object owns and its saved copy.
    void FreeXForm();
    XForm* GetXForm() const { return xform; }
    void SetParent(GameObject* p);
    // True when the transform is exactly a heading-pitch-roll transform.
    bool HasHPRXForm() const;

    // ---- resources
    // After the level's preload, a name the library does not know is fatal.
    void LoadModel(const Str& fileName);
    void LoadModel(int id);
    void LoadTexture(const Str& fileName, int format);
    void LoadTexture(int id);
    void LoadSound(const Str& fileName);
    void LoadSound(int id);
    void SoundPlay();
    void SoundStop();
    void SetModel(Model* m);
    Model* GetModel() const { return model; }
    // A material that the library knows by name is replaced by the library's;
    // a new named material is handed to the library (which owns it from then
    // on); an unnamed one stays the caller's.
    void SetMaterial(MaterialVexo* m);
    MaterialVexo* GetMaterial() const { return material; }
    // Gives the object a texture of its own over its model's material
    // texture (a team colour, a mod's hull); "" goes back to the model's.
    void SetSkin(const Str& fileName);
    bool HasSkin() const { return skinned; }
    // The material to draw `base` with: a textureless copy of it while the
    // object has a skin.
    MaterialVexo* SkinMaterial(MaterialVexo* base);
    void SetLight(LightVexo* l) { light = l; }
    LightVexo* GetLight() const { return light; }
    void UpdateTransparency();
    void SetParticleParams(int n, float f, const Point3Vexo& v);
    // Builds a short-lived object (laser, missile, particle effect) from its
    // script class at pos, oriented by vec.
    void Fill(const Point3Vexo& pos, const Point3Vexo& vec);

    // ---- motion
    void UpdateV(float dt);
    void UpdateVR(float dt);
    bool Move(float dt);
    bool Rotate(float dt);
    void MoveNoCollide(float dt);
    void MoveCollide(float dt);
    void TransformColliders();
    void SyncCollidersWithModel();
    bool FindCollision(CollisionResult& result);

    // ---- queries
    GameObject* CheckSpace(float dist, float radius, CollisionResult& result);
    bool LineOfSight(GameObject* target, unsigned mask);
    float CosAngleTo(const GameObject* other) const;
    float DistanceRaySquared(const Segment& s) const;
    Point3Vexo GetCenter() const;
    float DistanceSquared(const GameObject* other) const;
    float DistanceSquared(const Point3Vexo& p) const;
    void GetNearObjects(float radius, std::vector<GameObject*>& result, unsigned mask) const;
    // True when this object is in the current world at its stored index.
    bool IsValid() const;
    // The collider hit by the last collision response, while its object is
    // still in the world and still has it; null otherwise.
    Collider* GetLastHitCollider() const;

    // ---- script link
    void SetLuaRef(int ref)
    {
        luaRef = ref;
        lodRead = false;
    }
    int GetLuaRef() const { return luaRef; }
    // Pushes the object's script table (nil without one) on the process's
    // script state.
    void GetObjLua() const;

    // ---- events
    Event* GetEvent(const Str& eventName) const;
    int GetEventID(const Str& eventName) const;
    int GetEventID(const Event* e) const;
    void DeleteEvent(int index);
    void DeleteEvent(Event* e);
    // Appends an event the object owns from then on.
    void AddEvent(Event* e);

    // ---- name: at most 15 characters, always terminated
    void SetName(const char* text);
    const char* GetName() const { return name; }

    // ---- drawing (the world renderer's)
    void Render(CameraVexo* camera, const ViewSwitches& switches);
    // The distances of the script table's `lod` list, until a 0 or a gap;
    // nullptr when the table has none. Read from the table on the first
    // call after the object got its table or a model, then kept: a script
    // that gives an object another list sets its model again.
    const std::vector<float>* LodDistances();

    // ---- data
    uint16_t listIndex[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint32_t nCollisionMask = ObjType_Any;
    uint32_t nType = 0;
    int16_t health = -1;
    int16_t nMass = 0;
    int16_t nAmmo = -1;
    uint8_t nNetClass = 0;
    uint8_t nSubType = 1;
    int8_t nState = 0;
    uint32_t lockStartTime = 0;
    GameObject* lockCandidate = nullptr;
    float creationTime = 0.0f;
    float glowIntensity = 0.0f;
    Point3Vexo velMove;
    Point3Vexo velRot; // x pitch, y roll, z heading, degrees per second
    Point3Vexo accelMove;
    Point3Vexo accelRot;
    Point3Vexo localVel;
    float velMax = 0.0f;
    float velRotMax = 0.0f;
    float accelMax = 0.0f;
    float accelRotMax = 0.0f;
    GameObject* parent = nullptr;
    XForm* xform = nullptr; // owned
    Model* model = nullptr; // the model library's
    LightVexo* light = nullptr;
    Voice* voice = nullptr; // owned through the sound system
    int textureId = -1;
    int modelId = -1;
    int soundId = -1;
    MaterialVexo* material = nullptr; // not owned
    // A skin: the object's texture drawn over its model's material texture
    // (SetSkin), through a copy of that material without its texture.
    bool skinned = false;
    MaterialVexo* skinMaterial = nullptr;   // owned
    const MaterialVexo* skinBase = nullptr; // the material it copies
    Point3Vexo netTargetPos;
    Point3Vexo netTargetRot;
    Point3Vexo particleDir;
    int netPosSteps = 0;
    // Client: a ship's positions of the last send passes (remote ships are
    // drawn from it).
    NetTrack netTrack;
    int netRotSteps = 0;
    bool inLockRange = false;
    bool firstUpdateDone = false;
    int8_t targetFlag = 0;
    // 1..3: a ship without a client flown by the pilot brain at that
    // difficulty (a script's enemy); 0: none.
    int8_t pilotSkill = 0;
    ParticleSysVexo particles;
    char name[kObjectNameSize] = {};
    int iClient = -1;
    std::vector<Event*> events;           // owned
    std::vector<Collider*> colliders;     // owned, this frame, world space
    std::vector<Collider*> prevColliders; // owned, last frame
    Box3Vexo bbox;
    XForm* savedXForm = nullptr; // owned
    Point3Vexo lastMove;
    Point3Vexo lastRot;
    float sortDistance = 0.0f;
    std::vector<NetPackCommand> commandQueue;
    // The sound record waiting to be sent; code 0 when nothing is pending.
    NetPackSound pendingSound;
    // The last collision response's hit: the object hit, its index in the
    // world when hit and the collider's index in that object. Read through
    // GetLastHitCollider, which checks that they still hold.
    GameObject* lastHitObject = nullptr;
    int lastHitObjectIndex = -1;
    int lastHitColliderIndex = -1;
    Point3Vexo lastContact;
    uint8_t flags = kInitialObjectFlags;
    int luaRef = -1;
    std::vector<float> lodDistances; // see LodDistances
    bool lodRead = false;
    bool lodListed = false;
    uint8_t colliderType = ColliderType_BoundingVolumes;

    // Where the world's grid lists this object's colliders: each listed
    // collider with the cells it was entered into (so it leaves exactly
    // those even when its box has changed since), in the order of
    // `colliders`. Kept by the world's sector functions only; the object's
    // own memory, so that the step finds them without a lookup.
    struct FiledCollider {
        const Collider* collider;
        int x0, x1, y0, y1, z0, z1;
    };
    std::vector<FiledCollider> filedColliders;
    const World* filedWorld = nullptr; // the world whose grid lists them

    // Sets the lock candidate (null for none), remembering the reference so
    // that deleting the candidate clears it.
    void SetLockCandidate(GameObject* target);
    // Clears every reference the objects that refer to this one hold
    // (parent, lock candidate, last hit), and takes this one off the lists of
    // the objects it refers to: what a deletion costs is what refers to it.
    void ForgetReferences();

private:
    // Remembers that this object refers to `to` through parent,
    // lockCandidate or lastHitObject; every such assignment calls it.
    void NoteReferenceTo(GameObject* to);
    // Forgets the objects this one no longer refers to.
    void PruneReferees();
    // Brackets a change of the transform, flags, model or colliders.
    void LeaveSectors();
    void EnterSectors();
    void CopyColliders(std::vector<Collider*>& to, const std::vector<Collider*>& from);
    // After a move: a filed object's colliders change only the cells that
    // differ; one that was not filed enters the grid if it qualifies.
    void RefileColliders(World* world, bool filed);
    void RecordHit(const CollisionResult& result);
    void ReleaseVoice();
    void DeleteColliders();
    // Whether the colliders stand where the transform puts them now: the
    // placement TransformColliders last used is still the transform's.
    bool CollidersArePlaced() const;

    // The placement (rotation, scale, position) of the last
    // TransformColliders; not valid after the colliders were remade.
    struct ColliderPlacement {
        Matrix rot;
        Point3Vexo pos;
        float scale = 1.0f;
        bool valid = false;
    };
    ColliderPlacement colliderPlacement;
    // Back-references: the objects that refer (or referred) to this one, and
    // the objects whose referrers list holds this one. Both sides are kept in
    // step, so neither ever holds a deleted object.
    std::vector<GameObject*> referrers;
    std::vector<GameObject*> referees;
};
