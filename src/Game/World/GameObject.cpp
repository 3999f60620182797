/*
 * Implements the objects of the world: transform, flags, model, sound, motion, collision response
 * and script events. Setters take an object out of the world's sectors, change it and file it
 * again, so the grid matches its state. Each frame goes through MoveNoCollide or MoveCollide,
 * which integrate velocity, place copies of the model's colliders and refile them; MoveCollide
 * also slides along contacts and then fires collide events. An object owns its transforms,
 * colliders and skin material, while links to other objects are recorded on both sides so that a
 * dying object can clear them.
 */
#include <Game/World/GameObject.h>

#include <Game/Core/Config.h>
#include <Game/Match/Game.h>
#include <Game/Match/GameHooks.h>
#include <Game/World/Event.h>
#include <Game/World/ScriptProblems.h>
#include <Game/World/World.h>
#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/ClassList.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>
#include <Utils/Profiler.h>
#include <Vexo/Camera.h>
#include <Vexo/Collider.h>
#include <Vexo/Material.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/Model.h>
#include <Vexo/ModelLib.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/VexoLua.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

World* CurrentWorld()
{
    return game ? game->world : nullptr;
}

bool Preloaded()
{
    return game && game->preloaded;
}

float AbsSum(const Point3Vexo& v)
{
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

// Movements and turns below this (sum of the absolute components) are not
// applied, which keeps resting objects out of the collision response.
constexpr float kMinMotion = 0.001f;
// A collision response gives up sliding after this many attempts in one
// frame, so an object wedged between colliders cannot hold the step.
constexpr int kMaxSlideIterations = 8;

// The frame time as a divisor: a frame of 0 ticks counts as one tick.
float FrameDivisor(float dt)
{
    constexpr float kOneTick = 0.001f;
    return (dt >= kOneTick) ? dt : kOneTick;
}

// A derived class does not match. A line billboard derives from the heading-pitch-roll transform,
// yet HasHPRXForm is false for it.
bool IsExactly(const XForm* x, ClassID id)
{
    return x && x->GetClassID() == id;
}

} // namespace

// ---------------------------------------------------------------- life

GameObject::GameObject()
{
    pendingSound.code = 0;
}

GameObject::~GameObject()
{
    // An object freed while the world still lists it would leave dangling
    // entries behind; take it out first.
    if (World* world = CurrentWorld()) {
        if (IsValid())
            world->DeleteObject(this);
        world->ForgetPendingObject(this);
    }
    // Runs before FreeXForm so that children are detached while this object's transform still
    // exists.
    ForgetReferences();
    FreeXForm();
    delete skinMaterial;
    skinMaterial = nullptr;
    // The list is moved out first, so a lookup in events during the removals finds it empty. An
    // event is deleted when this was its last subject; one shared with other objects lives on.
    std::vector<Event*> list = std::move(events);
    events.clear();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->RemoveSubject(this);
    if (!game)
        LogPrint("undestroyed object: %s\n", name);
    DeleteColliders();
    ReleaseVoice();
}

// Both lists own their colliders. Clearing valid makes CollidersArePlaced fail until
// TransformColliders has placed new ones.
void GameObject::DeleteColliders()
{
    for (Collider* c : colliders)
        delete c;
    for (Collider* c : prevColliders)
        delete c;
    colliders.clear();
    prevColliders.clear();
    colliderPlacement.valid = false;
}

// The pointer is cleared even when the sound system is already gone, so no stale voice is used
// later.
void GameObject::ReleaseVoice()
{
    if (voice && SoundSystem::instance)
        SoundSystem::instance->ReleaseVoice(voice);
    voice = nullptr;
}

// The whole buffer is zeroed and at most sizeof(name) - 1 characters are copied, so the name stays
// terminated and no remains of a longer one are left. Null gives an empty name.
void GameObject::SetName(const char* text)
{
    std::memset(name, 0, sizeof(name));
    if (text)
        std::strncpy(name, text, sizeof(name) - 1);
}

// ---------------------------------------------------------------- sectors

void GameObject::LeaveSectors()
{
    // The setters below call this before a change and EnterSectors after it, so that the object is
    // taken out under the state it was filed with. Without a world both do nothing.
    if (World* world = CurrentWorld())
        world->RemoveFromSectors(this);
}

void GameObject::EnterSectors()
{
    if (World* world = CurrentWorld())
        world->AddToSectors(this);
}

// ---------------------------------------------------------------- flags

void GameObject::SetFlag(uint8_t f)
{
    LeaveSectors();
    // A change of flags also raises OBJF_NET_UPDATE, as in the other flag setters.
    flags |= f | OBJF_NET_UPDATE;
    EnterSectors();
    if (World* world = CurrentWorld())
        world->UpdateObjectLists(this);
}

void GameObject::ClearFlag(uint8_t f)
{
    LeaveSectors();
    flags &= static_cast<uint8_t>(~f);
    // Clearing OBJF_NET_UPDATE itself must not raise it again, or it could not be cleared at all.
    if (f != OBJF_NET_UPDATE)
        flags |= OBJF_NET_UPDATE;
    EnterSectors();
    if (World* world = CurrentWorld())
        world->UpdateObjectLists(this);
}

void GameObject::SetFlags(uint8_t f)
{
    LeaveSectors();
    flags = f | OBJF_NET_UPDATE;
    EnterSectors();
    if (World* world = CurrentWorld())
        world->UpdateObjectLists(this);
}

void GameObject::SetFlag(uint8_t f, bool on)
{
    if (on)
        SetFlag(f);
    else
        ClearFlag(f);
}

void GameObject::SetColliderType(uint8_t t)
{
    LeaveSectors();
    colliderType = t;
    EnterSectors();
}

// ---------------------------------------------------------------- teams

bool GameObject::Filter(uint32_t mask) const
{
    // The object and the mask must share a bit that is not a team bit. If they also share a team
    // bit the object passes; otherwise it passes only when it has no team. An object of team 1
    // thus fails a mask that names just team 2, while a teamless one of the same kind passes.
    const uint32_t m = nType & mask;
    if (!(m & kObjTypeNonTeamBits))
        return false;
    if (m & ObjType_AnyTeam)
        return true;
    return (nType & ObjType_AnyTeam) == 0;
}

// The lowest team bit wins if several are set. -1 stands for no team, and TeamColor gives that its
// default colour.
int GameObject::GetTeam() const
{
    if (nType & ObjType_Team1)
        return 0;
    if (nType & ObjType_Team2)
        return 1;
    if (nType & ObjType_Team3)
        return 2;
    if (nType & ObjType_Team4)
        return 3;
    return -1;
}

AColorVexo GameObject::TeamColor(int team)
{
    switch (team) {
    case 0:
        return AColorVexo(1.0f, 0.0f, 0.0f, 1.0f);
    case 1:
        return AColorVexo(0.0f, 1.0f, 0.0f, 1.0f);
    case 2:
        return AColorVexo(0.25f, 0.75f, 1.0f, 1.0f);
    case 3:
        return AColorVexo(1.0f, 1.0f, 0.0f, 1.0f);
    default:
        return AColorVexo(1.0f, 0.6f, 0.0f, 1.0f);
    }
}

void GameObject::GetTeamColor(AColorVexo& color) const
{
    color = TeamColor(GetTeam());
}

// ---------------------------------------------------------------- transform

bool GameObject::HasHPRXForm() const
{
    return IsExactly(xform, ID_HPRXFORM);
}

void GameObject::SetPos(float x, float y, float z)
{
    SetPos(Point3Vexo(x, y, z));
}

void GameObject::SetPos(const Point3Vexo& p)
{
    if (!xform)
        return;
    LeaveSectors();
    xform->SetPos(p);
    EnterSectors();
}

Point3Vexo GameObject::GetPos() const
{
    return xform ? xform->GetPos() : Point3Vexo();
}

void GameObject::ForwardBack(float d)
{
    if (!xform)
        return;
    LeaveSectors();
    xform->ForwardBack(d);
    EnterSectors();
}

void GameObject::UpDown(float d)
{
    if (!xform)
        return;
    LeaveSectors();
    xform->UpDown(d);
    EnterSectors();
}

void GameObject::LeftRight(float d)
{
    if (!xform)
        return;
    LeaveSectors();
    xform->LeftRight(d);
    EnterSectors();
}

void GameObject::SetRot(float x, float y, float z)
{
    SetRot(Point3Vexo(x, y, z));
}

// Does nothing unless the transform is exactly the heading-pitch-roll kind; GetRot returns a
// default point in the same case.
void GameObject::SetRot(const Point3Vexo& r)
{
    if (!HasHPRXForm())
        return;
    LeaveSectors();
    static_cast<HPRXForm*>(xform)->SetRot(r);
    EnterSectors();
}

Point3Vexo GameObject::GetRot() const
{
    return HasHPRXForm() ? static_cast<HPRXForm*>(xform)->GetRot() : Point3Vexo();
}

void GameObject::RotLeftRight(float a)
{
    if (!HasHPRXForm())
        return;
    LeaveSectors();
    static_cast<HPRXForm*>(xform)->RotLeftRight(a);
    EnterSectors();
}

void GameObject::LookUpDown(float a)
{
    if (!HasHPRXForm())
        return;
    LeaveSectors();
    static_cast<HPRXForm*>(xform)->LookUpDown(a);
    EnterSectors();
}

void GameObject::RollRightLeft(float a)
{
    if (!HasHPRXForm())
        return;
    LeaveSectors();
    static_cast<HPRXForm*>(xform)->RollRightLeft(a);
    EnterSectors();
}

void GameObject::SetDir(const Point3Vexo& v)
{
    if (!IsExactly(xform, ID_HPRXFORM) && !IsExactly(xform, ID_LINEBILLBOARDXFORM))
        return;
    LeaveSectors();
    // Both kinds derive from the heading-pitch-roll transform; the line
    // billboard overrides SetDir.
    static_cast<HPRXForm*>(xform)->SetDir(v);
    EnterSectors();
}

bool GameObject::SetXForm(XForm* x)
{
    // The current and the saved transform are refused because FreeXForm below would delete the
    // very object being set.
    if (!x || x == xform || x == savedXForm)
        return false;
    // A transform that native code owns (another object's, the camera's, a
    // model's) must not be deleted by this object later.
    if (VexoLuaIsNativeOwned(x)) {
        LogPrint("GameObject::SetXForm(): the transform belongs to another owner\n");
        return false;
    }
    LeaveSectors();
    FreeXForm();
    xform = x;
    VexoLuaMarkOwned(x);
    // The clone is the state that MoveCollide goes back to when a move runs into something.
    savedXForm = static_cast<XForm*>(x->Clone());
    EnterSectors();
    return true;
}

void GameObject::FreeXForm()
{
    // Deletes both transforms. Callers that keep the object alive must have left the sectors
    // first, as SetXForm does.
    if (!xform && !savedXForm)
        return;
    // Children hang below this transform; they keep their place but lose the
    // parent before it goes.
    if (World* world = CurrentWorld()) {
        auto detach = [this](GameObject* o) {
            if (o && o != this && o->parent == this)
                o->SetParent(nullptr);
        };
        // Objects in createdObjects are searched as well as those in allObjects, since they may
        // hang below this transform too.
        for (GameObject* o : world->allObjects)
            detach(o);
        for (GameObject* o : world->createdObjects)
            detach(o);
    }
    if (xform) {
        VexoLuaForget(xform);
        delete xform;
        xform = nullptr;
    }
    delete savedXForm;
    savedXForm = nullptr;
}

void GameObject::SetParent(GameObject* p)
{
    if (p == this)
        return;
    // With no transform there is nothing to link, so just the parent pointer is recorded.
    if (!xform) {
        parent = p;
        NoteReferenceTo(p);
        return;
    }
    XForm* parentXForm = p ? p->xform : nullptr;
    LeaveSectors();
    // The engine refuses a parent that would close a loop; the object then
    // keeps its old parent.
    if (xform->SetParent(parentXForm)) {
        parent = p;
        NoteReferenceTo(p);
        // The saved transform gets the same parent, because MoveCollide copies between the two.
        if (savedXForm)
            savedXForm->SetParent(parentXForm);
    }
    EnterSectors();
}

// ---------------------------------------------------------------- references

namespace {

// Fills the gap with the last entry, so the order of the list is not kept. One entry is removed,
// which is enough as NoteReferenceTo adds no duplicates.
void RemoveEntry(std::vector<GameObject*>& list, const GameObject* obj)
{
    const auto found = std::find(list.begin(), list.end(), obj);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
}

} // namespace

void GameObject::SetLockCandidate(GameObject* target)
{
    lockCandidate = target;
    NoteReferenceTo(target);
}

// Keeps one rule: if A has B in referees, B has A in referrers. ForgetReferences can then find
// those who point at a dying object without a search through the world. A new pointer field to
// another object must be noted here, and also be handled in PruneReferees and ForgetReferences.
void GameObject::NoteReferenceTo(GameObject* to)
{
    if (!to || to == this || std::find(referees.begin(), referees.end(), to) != referees.end())
        return;
    // Objects referred to once and no longer are dropped now and then, so
    // the list stays as short as what this object refers to.
    if (referees.size() >= 8)
        PruneReferees();
    // After a prune at most parent, lockCandidate and lastHitObject are left, so the list holds no
    // more than four entries once this one is added.
    referees.push_back(to);
    to->referrers.push_back(this);
}

void GameObject::PruneReferees()
{
    // Going down from the end is what makes the swap below work: the entry moved into slot i comes
    // from i or above and has already been looked at.
    for (size_t i = referees.size(); i-- > 0;) {
        GameObject* to = referees[i];
        if (to == parent || to == lockCandidate || to == lastHitObject)
            continue;
        RemoveEntry(to->referrers, this);
        referees[i] = referees.back();
        referees.pop_back();
    }
}

void GameObject::ForgetReferences()
{
    // The list is moved out so that the loop runs over one that nothing else changes.
    const std::vector<GameObject*> from = std::move(referrers);
    referrers.clear();
    for (GameObject* other : from) {
        RemoveEntry(other->referees, this);
        if (other->lockCandidate == this) {
            other->lockCandidate = nullptr;
            other->inLockRange = false;
        }
        // Uses SetParent rather than clearing the field, so that the transforms are unlinked too.
        if (other->parent == this)
            other->SetParent(nullptr);
        if (other->lastHitObject == this) {
            other->lastHitObject = nullptr;
            // With both indices at -1, GetLastHitCollider returns null.
            other->lastHitObjectIndex = other->lastHitColliderIndex = -1;
        }
    }
    // The other direction: objects this one refers to must not keep it among their referrers.
    for (GameObject* to : referees)
        RemoveEntry(to->referrers, this);
    referees.clear();
}

// ---------------------------------------------------------------- resources

namespace {

// A running game may only use what its level loaded in Preload: every
// machine must have loaded the same files in the same order. Said with the
// script's file and line; a fatal error unless a checker collects it.
void NotPreloaded(const char* kind, const Str& name)
{
    Str text;
    text.printf("%s requested for loading was not pre-loaded: %s; load it in the level's Preload (w:Preload)",
                kind, name.data());
    const Str where = ScriptWhere(GetLuaState());
    if (GetScriptProblemHook()) {
        ReportScriptProblem(where, text);
        return;
    }
    if (where.IsEmpty())
        FatalError("%s\n", text.data());
    FatalError("%s: %s\n", where.data(), text.data());
}

} // namespace

void GameObject::LoadModel(const Str& fileName)
{
    int id;
    // Once the game is preloaded the library is only searched. If a script problem hook takes the
    // report, the call goes on with the negative id and the object ends up without a model.
    if (Preloaded()) {
        id = modelLib.GetFileId(fileName);
        if (id < 0)
            NotPreloaded("Model", fileName);
    } else {
        id = modelLib.LoadModel(fileName);
        if (!modelLib[id])
            NotOnDataPath("model", modelLib.GetBaseDir(), fileName);
    }
    LoadModel(id);
}

void GameObject::LoadModel(int id)
{
    modelId = id;
    SetModel(id < 0 ? nullptr : modelLib[id]);
}

void GameObject::LoadTexture(const Str& fileName, int format)
{
    int id;
    // An empty name takes the loading branch even in a preloaded game, and neither branch reports
    // it as an error.
    if (Preloaded() && !fileName.IsEmpty()) {
        Str libraryName;
        // The library is searched by the converted name, so the lookup and the report both use
        // that one.
        texLib.NameConvert2Tex(fileName, libraryName);
        id = texLib.GetFileId(libraryName);
        if (id < 0)
            NotPreloaded("Texture", libraryName);
    } else {
        id = texLib.LoadTexture(fileName, format);
        if (id < 0 && !fileName.IsEmpty())
            NotOnDataPath("texture", texLib.GetBaseDir(), fileName);
    }
    LoadTexture(id);
}

void GameObject::SetSkin(const Str& fileName)
{
    // An empty name takes the skin off and goes back to the texture named by the model, or to none
    // without a model.
    if (fileName.IsEmpty()) {
        skinned = false;
        LoadTexture(model ? model->GetTexFileName() : Str(), TEXF_AUTO);
        return;
    }
    LoadTexture(fileName, TEXF_AUTO);
    skinned = textureId >= 0;
}

MaterialVexo* GameObject::SkinMaterial(MaterialVexo* base)
{
    // Without a skin, or for a material with sub-materials, the base itself is returned. The
    // caller must not delete the result: it is either the base or a copy that this object owns.
    if (!skinned || !base || base->NumSubMtls() > 0)
        return base;
    // The copy is kept between calls and made anew when the base is a different object. Later
    // changes inside the same base do not reach it.
    if (!skinMaterial || skinBase != base) {
        delete skinMaterial;
        skinMaterial = new MaterialVexo(base->GetFileName());
        skinMaterial->CopyFrom(*base);
        // Just the copy loses its texture name; the base, which other objects may use, is left as
        // it is.
        skinMaterial->SetTexFileName(Str());
        skinBase = base;
    }
    return skinMaterial;
}

void GameObject::LoadTexture(int id)
{
    textureId = id;
    if (id < 0)
        return;
    Texture* texture = texLib[id];
    if (texture && game && RenderSystem::instance)
        texLib.SetupTexture(id);
    UpdateTransparency();
}

void GameObject::LoadSound(const Str& fileName)
{
    int id;
    if (Preloaded()) {
        id = sndLib.GetFileId(fileName);
        if (id < 0)
            NotPreloaded("Sound", fileName);
    } else {
        id = sndLib.LoadSound(fileName);
        if (id < 0)
            NotOnDataPath("sound", sndLib.GetBaseDir(), fileName);
    }
    LoadSound(id);
}

void GameObject::LoadSound(int id)
{
    soundId = id;
    // The old voice goes back before the new sound is looked up, so a negative id leaves the
    // object silent.
    ReleaseVoice();
    if (id < 0)
        return;
    WaveSound* sound = sndLib.GetSound(id);
    if (sound && SoundSystem::instance)
        voice = SoundSystem::instance->CreateVoice(sound, 0);
}

void GameObject::SoundPlay()
{
    if (!voice)
        return;
    voice->command = VOICE_CMD_PLAY;
    // One pending code is kept: a play followed by a stop before it is read leaves just the stop.
    pendingSound.code = NetPackSound::kSoundStart;
}

void GameObject::SoundStop()
{
    if (!voice)
        return;
    voice->command = VOICE_CMD_STOP;
    pendingSound.code = NetPackSound::kSoundStop;
}

void GameObject::SetModel(Model* m)
{
    World* world = CurrentWorld();
    // Left while the old colliders still exist, since they are deleted further down.
    LeaveSectors();
    model = m;
    lodRead = false;
    // The model's own placement first, so that the colliders enter the
    // sectors where the object ends up.
    if (m && m->GetXForm() && xform)
        xform->Copy(m->GetXForm());
    if (world && (GetFlag(OBJF_COLLIDE_HITS) || GetFlag(OBJF_COLLIDE_IS_HIT))) {
        if (m && colliderType == ColliderType_Face) {
            // Face colliders are made on the model itself, so later objects with the same model
            // find them there. The class of the first collider decides whether they exist.
            const bool hasFaces = m->NumColliders() > 0 && m->GetCollider(0)->GetClassID() == ID_COLLIDERFACE;
            if (!hasFaces)
                m->MakeFaceColliders();
        }
        SyncCollidersWithModel();
        EnterSectors();
    } else if (!m) {
        DeleteColliders();
    }
    if (m) {
        if (m->GetMtl() && RenderSystem::instance)
            m->GetMtl()->TexSetup();
        UpdateTransparency();
    }
}

void GameObject::SetMaterial(MaterialVexo* m)
{
    if (!m) {
        material = nullptr;
        return;
    }
    const Str& mtlName = m->GetFileName();
    if (!mtlName.IsEmpty()) {
        const int known = mtlLib.GetFileId(mtlName);
        if (known >= 0 && mtlLib[known]) {
            // A material already in the library under this name is used in place of m, so material
            // may point to another object than the one passed in.
            material = mtlLib[known];
        } else if (mtlLib.AddMaterial(m) >= 0) {
            // The library frees what it holds; scripts must not delete it.
            VexoLuaMarkOwned(m);
            material = m;
        } else {
            LogPrint("GameObject::SetMaterial(): material '%s' not taken\n", mtlName.data());
            // The object keeps the material it had before.
            return;
        }
    } else {
        // An unnamed material stays outside the library; once an object
        // uses it, scripts may no longer delete it under the object.
        VexoLuaMarkOwned(m);
        material = m;
    }
    if (RenderSystem::instance)
        material->TexSetup();
    UpdateTransparency();
}

void GameObject::UpdateTransparency()
{
    // The texture, the model's material or the object's own material is each enough to make the
    // object transparent.
    bool transparent = false;
    if (textureId >= 0)
        if (Saveable* t = texLib.GetObject(textureId))
            transparent = t->IsA(ID_TEXTURE) && static_cast<Texture*>(t)->HasAlpha();
    if (model && model->GetMtl() && model->GetMtl()->IsTransparent())
        transparent = true;
    if (material && material->IsTransparent())
        transparent = true;
    // The flag is touched only on a real change, because setting or clearing it refiles the
    // sectors and raises OBJF_NET_UPDATE.
    if (transparent != GetFlag(OBJF_TRANSPARENT)) {
        if (transparent)
            SetFlag(OBJF_TRANSPARENT);
        else
            ClearFlag(OBJF_TRANSPARENT);
    }
}

void GameObject::SetParticleParams(int n, float f, const Point3Vexo& v)
{
    particles.SetParams(n, f, v);
    particleDir = v;
    if (!game || !game->isServer)
        return;
    NetPackCommand command;
    // The parameter number travels inside the command code as an offset from kParticleParams; just
    // the server queues it.
    command.code = static_cast<uint16_t>(n + NetPackCommand::kParticleParams);
    command.a = f;
    command.vector1.Set(v.x, v.y, v.z);
    commandQueue.push_back(command);
}

// ---------------------------------------------------------------- motion

void GameObject::UpdateV(float dt)
{
    velMove += accelMove * dt;
}

void GameObject::UpdateVR(float dt)
{
    velRot += accelRot * dt;
}

bool GameObject::Move(float dt)
{
    // Velocity is updated before the displacement is taken from it. From rest with acceleration 10
    // and dt 0.1 the velocity becomes 1 and the object moves 0.1 in the same frame.
    UpdateV(dt);
    Point3Vexo d;
    if (netPosSteps > 0) {
        // The remaining distance is split over the remaining steps. With 12 units and 3 steps it
        // moves 4 each time, and the last step divides by 1 and so lands on the target even if the
        // position changed in between.
        d = (netTargetPos - GetPos()) / static_cast<float>(netPosSteps);
        --netPosSteps;
    } else {
        d = velMove * dt;
    }
    lastMove = d;
    if (AbsSum(d) < kMinMotion || !xform)
        return false;
    const Point3Vexo from = xform->GetPos();
    Point3Vexo to = from + d;
    if (World* world = CurrentWorld())
        world->worldBox.Clip(to);
    // A move cut off at the edge of the world box becomes shorter here, and MoveCollide later
    // turns the shorter move into the new velocity.
    d = to - from;
    // The displacement actually made is what the collision response works
    // with.
    lastMove = d;
    xform->AddPos(d);
    return true;
}

bool GameObject::Rotate(float dt)
{
    UpdateVR(dt);
    const Point3Vexo r = velRot * dt;
    lastRot = r;
    if (AbsSum(r) < kMinMotion || !HasHPRXForm())
        return false;
    auto* hpr = static_cast<HPRXForm*>(xform);
    // z is the heading, x the pitch and y the roll. Turns do not commute, so another order would
    // give another attitude.
    hpr->RotLeftRightLocal(r.z);
    hpr->LookUpDownLocal(r.x);
    hpr->RollRightLeft(r.y);
    return true;
}

void GameObject::MoveNoCollide(float dt)
{
    // The flag is tested first, so an object without OBJF_MOVES does not have its velocity or
    // network steps advanced either.
    const bool moved = GetFlag(OBJF_MOVES) && Move(dt);
    const bool turned = GetFlag(OBJF_ROTATES) && Rotate(dt);
    if (!GetFlag(OBJF_COLLIDE_IS_HIT))
        return;
    // Still scenery keeps its place in the sectors; only a transform that
    // changed (by motion or by a script) moves the colliders.
    if (!moved && !turned && CollidersArePlaced())
        return;
    World* world = CurrentWorld();
    if (!world)
        return;
    // The same colliders moved: only those whose cells change are re-filed,
    // so a big model turning slowly touches few of its faces' cells.
    const bool sameColliders = model && colliders.size() == static_cast<size_t>(model->NumColliders()) &&
                               colliders.size() == prevColliders.size();
    if (sameColliders && world->IsInSectors(this)) {
        TransformColliders();
        world->UpdateSectors(this);
        return;
    }
    // Removal comes before TransformColliders, which may delete and rebuild the colliders that the
    // sectors were filed with.
    world->RemoveFromSectors(this);
    TransformColliders();
    world->AddToSectors(this);
}

// The comparison is exact on purpose of use: a placement that differs at all has to be refiled. An
// animated transform is not taken as placed, so its colliders are transformed anew.
bool GameObject::CollidersArePlaced() const
{
    const ColliderPlacement& p = colliderPlacement;
    if (!p.valid || !xform || !model || xform->HasAnim())
        return false;
    if (colliders.size() != static_cast<size_t>(model->NumColliders()))
        return false;
    return xform->GetPos() == p.pos && xform->GetScale() == p.scale && xform->GetRotMatrix() == p.rot;
}

void GameObject::TransformColliders()
{
    if (!model) {
        if (!colliders.empty())
            DeleteColliders();
        bbox.Init();
        return;
    }
    if (static_cast<int>(colliders.size()) != model->NumColliders() ||
        colliders.size() != prevColliders.size())
        SyncCollidersWithModel();
    bbox.Init();
    for (size_t i = 0; i < colliders.size(); ++i) {
        Collider* c = colliders[i];
        // Copied afresh from the model each time, so transforms do not add up from frame to frame.
        // The copy is followed by SetObj so that the collider names this object as its owner.
        c->Copy(model->GetCollider(static_cast<int>(i)));
        c->SetObj(this);
        if (xform)
            c->Transform(*xform);
        bbox += c->GetAABB();
    }
    // Recorded for CollidersArePlaced. Without a transform the colliders stay as the model has
    // them and the record is not valid.
    colliderPlacement.valid = xform != nullptr;
    if (xform) {
        colliderPlacement.rot = xform->GetRotMatrix();
        colliderPlacement.pos = xform->GetPos();
        colliderPlacement.scale = xform->GetScale();
    }
}

// Afterwards both lists have one clone per model collider, in the model's order. prevColliders
// holds the start of a sweep and colliders its end, matched by index.
void GameObject::SyncCollidersWithModel()
{
    DeleteColliders();
    if (!model)
        return;
    const int count = model->NumColliders();
    for (int i = 0; i < count; ++i) {
        auto* c = static_cast<Collider*>(model->GetCollider(i)->Clone());
        c->SetObj(this);
        colliders.push_back(c);
        prevColliders.push_back(static_cast<Collider*>(c->Clone()));
    }
}

// Copies contents between existing colliders and leaves the pointers alone, so what is filed in
// the sectors stays the same set of objects.
void GameObject::CopyColliders(std::vector<Collider*>& to, const std::vector<Collider*>& from)
{
    const size_t n = std::min(to.size(), from.size());
    for (size_t i = 0; i < n; ++i)
        to[i]->Copy(from[i]);
}

// Sweeps each collider from its previous to its present place. The same result is handed on to
// each search, and the function returns true if one of them found something.
bool GameObject::FindCollision(CollisionResult& result)
{
    result = CollisionResult();
    World* world = CurrentWorld();
    if (!world)
        return false;
    bool found = false;
    const size_t n = std::min(colliders.size(), prevColliders.size());
    for (size_t i = 0; i < n; ++i)
        if (world->FindCollision(colliders[i], prevColliders[i], result))
            found = true;
    return found;
}

void GameObject::RecordHit(const CollisionResult& result)
{
    auto* other = static_cast<GameObject*>(result.collider->GetObj());
    lastHitObject = other;
    NoteReferenceTo(other);
    // Indices are stored beside the pointer so that GetLastHitCollider can check later that the
    // object is still the one listed there.
    lastHitObjectIndex = other ? other->listIndex[0] : -1;
    lastHitColliderIndex = -1;
    if (other) {
        auto it = std::find(other->colliders.begin(), other->colliders.end(), result.collider);
        if (it != other->colliders.end())
            lastHitColliderIndex = static_cast<int>(it - other->colliders.begin());
    }
    lastContact = result.point;
    if (World* world = CurrentWorld())
        world->SetLastHit(other, result.collider, result.point);
}

Collider* GameObject::GetLastHitCollider() const
{
    World* world = CurrentWorld();
    if (!world || !lastHitObject || lastHitObjectIndex < 0 || lastHitColliderIndex < 0)
        return nullptr;
    // Compare addresses before reading through the pointer: only an object
    // that the world still lists at that index is known to be alive.
    if (world->allObjects.At(lastHitObjectIndex) != lastHitObject)
        return nullptr;
    // The other object's model may have changed since the hit, leaving fewer colliders than
    // before.
    if (lastHitColliderIndex >= static_cast<int>(lastHitObject->colliders.size()))
        return nullptr;
    return lastHitObject->colliders[static_cast<size_t>(lastHitColliderIndex)];
}

void GameObject::MoveCollide(float dt)
{
    ProfileScope profile(PROFILE_FRAME, __FILE__, __LINE__, "GameObject::MoveCollide");
    if (!xform)
        return;
    // Saved before Move and Rotate, which change the transform at once; a contact copies this
    // state back.
    if (savedXForm)
        savedXForm->Copy(xform);
    else
        savedXForm = static_cast<XForm*>(xform->Clone());

    const bool moves = GetFlag(OBJF_MOVES);
    const bool movedByVelocity = moves && Move(dt);
    const bool turned = GetFlag(OBJF_ROTATES) && Rotate(dt);
    World* world = CurrentWorld();
    if (!world || !(movedByVelocity || turned))
        return;
    // The colliders stay filed in their cells while they move: the searches
    // below skip the mover's own colliders, and at the end only the cells
    // that changed are updated.
    const bool filed = world->IsInSectors(this);
    if (!world->collisions) {
        // No response, but the sectors must follow the move.
        TransformColliders();
        RefileColliders(world, filed);
        return;
    }

    // The order sets up the sweep: the old places go to prevColliders before the new ones are
    // computed.
    CopyColliders(prevColliders, colliders);
    TransformColliders();
    // M is the part of the move still being tried. velMove is emptied and used as the sum of the
    // displacements made, until it is turned back into a velocity at the end.
    Point3Vexo M = moves ? lastMove : Point3Vexo();
    velMove = Point3Vexo();
    int iteration = 0;
    bool hit = false;
    CollisionResult result;
    CollisionResult contact; // the contact reported to collide events

    auto restore = [&] {
        xform->Copy(savedXForm);
        CopyColliders(colliders, prevColliders);
    };

    bool contactFound = FindCollision(result);
    while (contactFound) {
        // A contact: the move is undone.
        hit = true;
        contact = result;
        RecordHit(result);
        xform->Copy(savedXForm);
        // A pure turn has no direction to slide along, so the loop ends here with the colliders
        // put back beside the transform.
        if (!moves || AbsSum(M) == 0.0f) {
            // A turn (or nothing) ran into something: it stays undone, and
            // the same contact would be found again at once.
            CopyColliders(colliders, prevColliders);
            M = Point3Vexo();
            break;
        }
        // result.t is the fraction of M covered at the contact. At t = 0.4 the advance is 0.399 of
        // M and the rest 0.599.
        const float rest = 1.0f - result.t - 0.001f;
        bool slide = false;
        // A contact at the very start leaves no room to advance, so the object goes straight to
        // the slide from where it stands.
        if (result.t > 0.001f) {
            // Stopping a thousandth short of the contact keeps a gap to
            // every collider touched at the same time (a corner): a sweep
            // that starts in contact with a collider does not see it.
            Point3Vexo P = M * (result.t - 0.001f);
            const Point3Vexo push = result.normal / 3.0f;
            // The side flag of the sweep tells which way the normal points, so the push of a third
            // of the normal leads off the surface.
            if (result.collider->GetLastSweepTestSide())
                P += push;
            else
                P -= push;
            xform->AddPos(P);
            TransformColliders();
            CollisionResult again;
            // The shortened advance can itself hit something, because of the push. It is then not
            // kept, and the new contact replaces the first one for sliding and for the events.
            if (FindCollision(again)) {
                contact = again;
                RecordHit(again);
                result = again;
            } else {
                // The new place becomes the state to fall back on and the start of the next sweep,
                // so later undoing does not lose this part of the way.
                savedXForm->Copy(xform);
                velMove += P;
                CopyColliders(prevColliders, colliders);
                slide = true;
            }
        }
        if (!slide) {
            restore();
            // On the first contact a slide is still tried from the old place. After that, a failed
            // advance ends the move.
            if (iteration > 0) {
                M = Point3Vexo();
                break;
            }
        }
        if (iteration >= kMaxSlideIterations) {
            restore();
            M = Point3Vexo();
            break;
        }
        // Slide along the contact plane with what is left of the move.
        if (rest < 0.0f) {
            M = Point3Vexo();
        } else {
            M = M * rest;
            // Takes away the part of M along the normal. With M (3, 0, -2) and normal (0, 0, 1)
            // the product is -2 and (3, 0, 0) is left.
            M -= result.normal * DotProd(result.normal, M);
        }
        xform->AddPos(M);
        TransformColliders();
        ++iteration;
        contactFound = FindCollision(result);
    }

    // Adds the last stretch, which met no contact, or zero if the move was given up. Dividing by
    // the frame time gives the velocity really achieved: 2 units in 0.05 make 40. An object
    // stopped by a wall thus loses its speed into it.
    velMove += M;
    velMove /= FrameDivisor(dt);

    // Filed before the events run, so that what their scripts do (replace
    // the colliders, leave the world) starts from a grid that is up to date.
    RefileColliders(world, filed);
    if (hit && contact.collider) {
        auto* other = static_cast<GameObject*>(contact.collider->GetObj());
        // Called last, as a handler may change or remove objects; nothing in this function is read
        // afterwards. After several contacts just the latest one is reported.
        FireCollideEvents(this, other, contact.point, contact.normal);
    }
}

void GameObject::RefileColliders(World* world, bool filed)
{
    if (filed)
        world->UpdateSectors(this);
    else
        world->AddToSectors(this);
}

// ---------------------------------------------------------------- Fill

namespace {

// t[key] with the table's metamethods (class tables may inherit), read in
// protected mode so that a failing metamethod is reported, not raised.
int GetTableField(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}

void PushField(lua_State* L, int table, const char* key)
{
    // Made absolute first, because the pushes below would shift a relative index such as -1.
    table = lua_absindex(L, table);
    if (!lua_istable(L, table)) {
        lua_pushnil(L);
        return;
    }
    lua_pushcfunction(L, &GetTableField);
    lua_pushvalue(L, table);
    lua_pushstring(L, key);
    // Callers pop one value, so a failed read has to leave nil in its place.
    if (LuaCall(L, 2, 1) != LUA_OK)
        lua_pushnil(L);
}

double FieldNumber(lua_State* L, int table, const char* key, double def = 0.0)
{
    PushField(L, table, key);
    // Lua also accepts text that reads as a number, so a field "12" gives 12. FieldString is
    // stricter and takes real strings only, so a number there gives an empty text.
    const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : def;
    lua_pop(L, 1);
    return v;
}

Str FieldString(lua_State* L, int table, const char* key)
{
    PushField(L, table, key);
    Str v = lua_type(L, -1) == LUA_TSTRING ? Str(lua_tostring(L, -1)) : Str();
    lua_pop(L, 1);
    return v;
}

// list[index] of the table field `key`, 0 when any part is missing.
double FieldListNumber(lua_State* L, int table, const char* key, int index)
{
    PushField(L, table, key);
    double v = 0.0;
    if (lua_istable(L, -1)) {
        // The index is used as it stands: subtype 0 reads key 0, not the first entry of an
        // ordinary Lua list.
        lua_rawgeti(L, -1, index);
        if (lua_isnumber(L, -1))
            v = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return v;
}

// Subtype 1 and those above 4 fall to MissileExplodeParticle, and a class that is neither missile
// nor particle to Laser.
const char* FillClassName(uint8_t netClass, uint8_t subType)
{
    switch (netClass) {
    case NetClass_Missile:
        return "Missile";
    case NetClass_Particle:
        return subType == 0   ? "LaserExplodeParticle"
               : subType == 2 ? "SphereExplodeParticle"
               : subType == 3 ? "ShipExplodeParticle"
               : subType == 4 ? "SmokePuffParticle"
                              : "MissileExplodeParticle";
    default:
        return "Laser";
    }
}

} // namespace

// Sets the object up from the script class that matches nNetClass and nSubType. vec is the
// rotation or line direction of missiles and lasers, but a parameter vector for particles, whose
// transform gets a zero one instead.
void GameObject::Fill(const Point3Vexo& pos, const Point3Vexo& vec)
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    LuaStackBlock block(L);
    const char* className = FillClassName(nNetClass, nSubType);
    // Class tables are globals; read them raw so the globals lock never trips.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_getfield(L, -1, className);
    const int cls = lua_gettop(L);
    if (!lua_istable(L, cls)) {
        LogPrint("GameObject::Fill(): no script class '%s'\n", className);
        return;
    }
    const bool particle = nNetClass == NetClass_Particle;

    // The transform class: "XFM" with the number _xformtype.
    const int kind = CfgNumberToInt(FieldNumber(L, cls, "_xformtype"));
    if (kind >= 0 && kind < 256) {
        Base* made = theClassList.CreateInstanceVexo(XFORM_CLASS_ID(static_cast<unsigned>(kind)));
        // A class number that makes something other than a transform is discarded. Without a new
        // transform the object goes on with the one it has.
        if (made && made->IsA(ID_XFORM))
            SetXForm(static_cast<XForm*>(made));
        else
            delete made;
    }

    if (IsExactly(xform, ID_LINEBILLBOARDXFORM)) {
        auto* line = static_cast<LineBillboardXForm*>(xform);
        line->SetDir(particle ? Point3Vexo() : vec);
        if (const XForm* eye = game ? game->Hooks().EyeTransform() : nullptr)
            line->SetLookat(eye);
    } else if (HasHPRXForm()) {
        SetRot(particle ? Point3Vexo() : vec);
    }

    const int sub = nSubType;
    switch (nNetClass) {
    case NetClass_Missile:
        SetRot(vec);
        SetPos(pos);
        // Limited to 16 bits before the cast: 40000 becomes 32767 instead of wrapping to a
        // negative mass.
        nMass = static_cast<int16_t>(
            std::clamp(CfgNumberToInt(FieldListNumber(L, cls, "masses", sub)), -32768, 32767));
        if (xform)
            velMove = xform->GetFrontDir() *
                      static_cast<float>(CfgNumberToInt(FieldListNumber(L, cls, "accels", sub)));
        break;
    case NetClass_Particle: {
        // The default value of the member variable numParticles.
        PushField(L, cls, "numParticles");
        // The table just pushed is at -1, so this reads the field def inside numParticles.
        const int count = CfgNumberToInt(FieldNumber(L, -1, "def"));
        lua_pop(L, 1);
        particles.SetNumParticles(std::clamp(count, 0, 65535), true);
        SetParticleParams(CfgNumberToInt(FieldNumber(L, cls, "paramN")),
                          static_cast<float>(FieldNumber(L, cls, "paramF")), vec);
        SetPos(pos);
        if (xform)
            xform->SetScale(static_cast<float>(FieldNumber(L, cls, "scale", 1.0)));
        break;
    }
    case NetClass_Laser:
        SetPos(pos);
        if (xform) {
            xform->SetScale(static_cast<float>(FieldNumber(L, cls, "scale", 1.0)));
            // The front direction comes from the vec applied to the transform above, so the
            // direction must be set before this point.
            velMove = xform->GetFrontDir() *
                      static_cast<float>(CfgNumberToInt(FieldListNumber(L, cls, "accels", sub)));
        }
        break;
    default:
        SetPos(pos);
        break;
    }

    // The flag, the collider type and the mask come before LoadModel, because SetModel uses the
    // flag and the type to decide which colliders to build.
    SetFlag(OBJF_COLLIDE_IS_HIT, FieldNumber(L, cls, "collideIsHit") == 1.0);
    colliderType =
        static_cast<uint8_t>(std::clamp(CfgNumberToInt(FieldNumber(L, cls, "colliderType", 1.0)), 0, 2));
    // Clamped while still a double, since converting a value outside the range of uint32_t is
    // undefined.
    nCollisionMask = static_cast<uint32_t>(
        std::clamp(FieldNumber(L, cls, "collisionMask", ObjType_Any), 0.0, 4294967295.0));
    const Str modelName = FieldString(L, cls, "model");
    if (!modelName.IsEmpty() && LuaAllowDataName(L, modelName, "model"))
        LoadModel(modelName);
    const Str textureName = FieldString(L, cls, "texture");
    if (!textureName.IsEmpty() && LuaAllowDataName(L, textureName, "texture"))
        LoadTexture(textureName, 0);
    const Str soundName = FieldString(L, cls, "sound");
    if (!soundName.IsEmpty() && LuaAllowDataName(L, soundName, "sound")) {
        LoadSound(soundName);
        // Started on the voice directly, so unlike SoundPlay this leaves pendingSound alone.
        if (voice)
            voice->command = VOICE_CMD_PLAY;
    }
}

// ---------------------------------------------------------------- queries

GameObject* GameObject::CheckSpace(float dist, float radius, CollisionResult& result)
{
    World* world = CurrentWorld();
    if (!HasHPRXForm() || !world)
        return nullptr;
    const Point3Vexo start = xform->GetWorldOrigin();
    const Point3Vexo end = start + xform->GetFrontDir() * dist;
    Segment s(start, end, radius > 0.0f ? radius : 0.0f);
    result = CollisionResult();
    // With no type bits the object fails every filter and never finds itself.
    const uint32_t ownType = nType;
    nType = 0;
    const bool found = world->IntersectSegment(s, ObjType_Any, result);
    // The type has to be put back before any return, or the object would fail every later filter.
    nType = ownType;
    if (!found || !result.collider)
        return nullptr;
    world->lastCheckPoint = result.point;
    return static_cast<GameObject*>(result.collider->GetObj());
}

bool GameObject::LineOfSight(GameObject* target, unsigned mask)
{
    World* world = CurrentWorld();
    // With no target or no world nothing can block the view, so it counts as clear.
    if (!target || !world)
        return true;
    const Point3Vexo from = xform ? xform->GetWorldOrigin() : Point3Vexo();
    const Point3Vexo to = target->xform ? target->xform->GetWorldOrigin() : Point3Vexo();
    Segment s(from, to, 0.0f);
    CollisionResult result;
    const uint32_t ownType = nType;
    // Hides just the looking object. The target stays visible to the search and can itself count
    // as a blocker if the mask takes its type.
    nType = 0;
    const bool blocked = world->IntersectSegment(s, mask, result);
    nType = ownType;
    return !blocked;
}

// 1 means straight ahead, 0 to the side and -1 behind. Objects with the same centre have no
// direction between them, so the x axis is used to avoid dividing by zero.
float GameObject::CosAngleTo(const GameObject* other) const
{
    Point3Vexo d = other->GetCenter() - GetCenter();
    const float length = d.Length();
    if (length == 0.0f)
        d = Point3Vexo(1.0f, 0.0f, 0.0f);
    else
        d /= length;
    const Point3Vexo front = xform ? xform->GetFrontDir() : Point3Vexo(0.0f, 1.0f, 0.0f);
    return DotProd(d, front);
}

float GameObject::DistanceRaySquared(const Segment& s) const
{
    const Point3Vexo v = GetCenter() - s.start;
    Point3Vexo u = s.dir;
    const float length = u.Length();
    if (length == 0.0f)
        u = Point3Vexo(1.0f, 0.0f, 0.0f);
    else
        u /= length;
    const float t = DotProd(v, u);
    // By Pythagoras: with v = (3, 4, 0) and u = (1, 0, 0), t is 3 and the result 25 - 9 = 16. -1
    // marks a centre level with the start or behind it. The end of the segment is not considered,
    // so callers must limit the range themselves.
    return t > 0.0f ? v.LengthSq() - t * t : -1.0f;
}

Point3Vexo GameObject::GetCenter() const
{
    // The box around the placed colliders gives the centre; the transform's origin stands in while
    // there is none.
    if (!bbox.IsEmpty())
        return bbox.GetCenter();
    return xform ? xform->GetWorldOrigin() : Point3Vexo();
}

float GameObject::DistanceSquared(const GameObject* other) const
{
    return (other->GetCenter() - GetCenter()).LengthSq();
}

float GameObject::DistanceSquared(const Point3Vexo& p) const
{
    return (p - GetCenter()).LengthSq();
}

void GameObject::GetNearObjects(float radius, std::vector<GameObject*>& result, unsigned mask) const
{
    if (World* world = CurrentWorld())
        world->GetNearObjects(this, radius, result, mask);
}

bool GameObject::IsValid() const
{
    World* world = CurrentWorld();
    // The world's entry at the stored index must be this very object, so an object that was taken
    // out or not yet listed is not valid.
    return world && world->allObjects.At(listIndex[0]) == this;
}

// ---------------------------------------------------------------- script link

void GameObject::GetObjLua() const
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    // Pushes exactly one value when there is a Lua state, nil for an object without a script side;
    // CallHandler counts on that.
    if (luaRef == -1 || luaRef == LUA_NOREF)
        lua_pushnil(L);
    else
        LuaGetRef(L, luaRef);
}

// ---------------------------------------------------------------- events

Event* GameObject::GetEvent(const Str& eventName) const
{
    const int id = GetEventID(eventName);
    return id < 0 ? nullptr : events[static_cast<size_t>(id)];
}

int GameObject::GetEventID(const Str& eventName) const
{
    // Searched from the end, so of several events with the same name the one added last is found.
    for (int i = static_cast<int>(events.size()) - 1; i >= 0; --i)
        if (events[static_cast<size_t>(i)]->GetName() == eventName)
            return i;
    return -1;
}

int GameObject::GetEventID(const Event* e) const
{
    for (int i = static_cast<int>(events.size()) - 1; i >= 0; --i)
        if (events[static_cast<size_t>(i)] == e)
            return i;
    return -1;
}

void GameObject::DeleteEvent(int index)
{
    if (index < 0 || index >= static_cast<int>(events.size()))
        return;
    Event* e = events[static_cast<size_t>(index)];
    // Taken out of the list before RemoveSubject, which may delete the event. The list then does
    // not hold a freed pointer, and e must not be used after the call.
    events.erase(events.begin() + index);
    e->RemoveSubject(this);
}

void GameObject::DeleteEvent(Event* e)
{
    DeleteEvent(GetEventID(e));
}

void GameObject::AddEvent(Event* e)
{
    // Just lists the event here; the subject side is set by the event's Init or AddSubject. Both
    // are needed for the event to end with the object.
    if (e)
        events.push_back(e);
}
