/*
 * Draws a game object: its model as a particle effect, at a chosen level of detail, or plain,
 * followed by optional debug shapes for its box and colliders. Render makes that choice on each
 * call. The object's script table supplies the list of detail distances, which LodDistances reads
 * once and keeps, and on a server also flags that turn on the debug shapes. Tint changes the
 * render system's current colour, so Render sets it back to white after each tinted draw.
 */
#include "Game/Match/Game.h"
#include "Game/World/GameObject.h"
#include "Game/Render/ViewSwitches.h"
#include "Game/Render/WorldRenderer.h"
#include <Utils/LuaReg.h>
#include <Utils/Profiler.h>
#include <Utils/TimeSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Collider.h>
#include <Vexo/LOD.h>
#include <Vexo/Material.h>
#include <Vexo/Model.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/XForm.h>
#include <algorithm>
#include <vector>

namespace {

const AColorVexo kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr int kMaxLodDistances = 32;

// A gravity well shows its state as a tint.
// Distance from the eye within which a particle effect is not drawn.
constexpr float kInsideEffect = 12.0f;

void Tint(const GameObject& obj)
{
    // Other classes keep the current colour, and so does a gravity object in a state other than
    // -1, 0 or 1.
    if (obj.nNetClass != NetClass_Gravity)
        return;
    RenderSystem* rs = RenderSystem::instance;
    if (obj.nState == -1)
        rs->Color(AColorVexo(0.36f, 0.9f, 1.0f, 1.0f));
    else if (obj.nState == 0)
        rs->Color(kWhite);
    else if (obj.nState == 1)
        rs->Color(AColorVexo(1.0f, 0.3f, 0.0f, 1.0f));
}

// A non-zero number field of the object's script table (raw).
bool ScriptFlag(const GameObject& obj, const char* field)
{
    lua_State* L = GetLuaState();
    if (!L || obj.luaRef < 0)
        return false;
    LuaStackBlock block(L);
    obj.GetObjLua();
    if (!lua_istable(L, -1))
        return false;
    lua_pushstring(L, field);
    lua_rawget(L, -2);
    // The type is compared exactly, so the string "1" or the value true does not count as set.
    return lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) != 0.0;
}

// The distances of the script table's `lod` list, until a 0 or a gap;
// false when the table has no list.
bool ReadLodDistances(const GameObject& obj, std::vector<float>& distances)
{
    distances.clear();
    lua_State* L = GetLuaState();
    if (!L || obj.luaRef < 0)
        return false;
    LuaStackBlock block(L);
    obj.GetObjLua();
    if (!lua_istable(L, -1))
        return false;
    lua_pushstring(L, "lod");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return false;
    // A value that is not a number reads as 0 and ends the list: {100, 200, 0, 400} gives 100 and
    // 200. An empty list still counts as a list.
    for (int i = 1; i <= kMaxLodDistances; ++i) {
        lua_rawgeti(L, -1, i);
        const double d = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
        lua_pop(L, 1);
        if (d == 0.0)
            break;
        distances.push_back(static_cast<float>(d));
    }
    return true;
}

} // namespace

// Reads the script table on the first call only and remembers a missing list too, so later changes
// to the table have no effect while lodRead is set. The pointer refers to the object's own member
// and must not outlive it.
const std::vector<float>* GameObject::LodDistances()
{
    if (!lodRead) {
        lodListed = ReadLodDistances(*this, lodDistances);
        lodRead = true;
    }
    return lodListed ? &lodDistances : nullptr;
}

// sortDistance is a squared distance, hence the comparison with d * d. The list must ascend, as
// counting stops at the first distance not passed. For {50, 100, 200} and 22500, that is 150 away,
// two are passed and the level is 1; nearer than 50 it is -1.
int GameObjectLodLevel(float sortDistance, const std::vector<float>& distances, int reducedTopologies,
                       int maxLOD, int minLOD)
{
    int farther = 0;
    for (float d : distances) {
        if (sortDistance > d * d)
            ++farther;
        else
            break;
    }
    int level = farther - 1;
    // maxLOD sets a lower bound and minLOD below an upper one. With level 1, 4 topologies and
    // maxLOD 2, the result is max(0, 2) = 2. A switch at 0 has no effect.
    if (maxLOD > 0)
        level = std::max(level - 1, reducedTopologies - maxLOD);
    if (minLOD > 0)
        level = std::min(level - 1, reducedTopologies - minLOD);
    return level;
}

void GameObject::Render(CameraVexo* camera, const ViewSwitches& switches)
{
    PROFILE_CALL(PROFILE_FRAME, "GameObject::Render");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    bool drawCols = switches.drawColliders;
    bool drawBox = switches.drawAABBs;
    if (game && game->isServer) {
        drawCols = drawCols || ScriptFlag(*this, "drawcols");
        drawBox = drawBox || ScriptFlag(*this, "drawaabb");
    }

    if (model) {
        const uint32_t ticksPerSecond = TimeSystem::TicksPerSecond();
        // Seconds since the object was created, so its animated textures start from their
        // beginning and not from the game's clock.
        const float t = (game ? static_cast<float>(game->gameTime) / ticksPerSecond : 0.0f) - creationTime;
        Texture* texture = textureId >= 0 ? texLib[textureId] : nullptr;
        if (texture && texture->NumFrames() > 0)
            texture->SetTime(t);
        MaterialVexo* mtl = SkinMaterial(material ? material : model->GetMtl());
        if (mtl)
            mtl->UpdateAnimTextures(t);

        // Models without reduced topologies never cause the script table to be read for distances.
        const std::vector<float>* distances = model->NumLODTopos() > 0 ? LodDistances() : nullptr;
        if (!particles.IsEmpty()) {
            // An effect whose middle is at the eye (the own ship's end) is
            // not drawn: from inside, its sprites would cover the screen.
            if (sortDistance < kInsideEffect * kInsideEffect)
                return;
            Tint(*this);
            particles.Render(model, camera, xform, texture, mtl, 0);
            rs->Color(kWhite);
        } else if (distances) {
            // Only a precomputed topology is chosen: the binding reads no
            // collapse data, so a draw costs no pass over the vertices.
            LODState lod;
            lod.BindForTopologies(model);
            lod.SwitchLODTopo(GameObjectLodLevel(sortDistance, *distances, model->NumLODTopos(),
                                                 switches.maxLOD, switches.minLOD));
            model->Render(camera, &lod, xform, texture, mtl);
        } else {
            Tint(*this);
            model->Render(camera, nullptr, xform, texture, mtl);
            rs->Color(kWhite);
        }
    }

    if (!drawCols && !drawBox)
        return;
    // The two states saved here are restored by PopStates(2) at the end; the number has to follow
    // any push added or removed.
    rs->PushState(RS_LIGHTING);
    rs->PushState(RS_TEXTURING0);
    rs->SetStateBool(RS_LIGHTING, false);
    rs->SetStateBool(RS_TEXTURING0, false);
    if (drawBox)
        bbox.Draw();
    if (drawCols && (flags & (OBJF_COLLIDE_HITS | OBJF_COLLIDE_IS_HIT)) && colliderType != 0) {
        for (const Collider* c : colliders)
            if (c)
                c->Draw();
        // The collider hit last is drawn again in green over the first pass, which makes it stand
        // out.
        rs->Color(AColorVexo(0.0f, 1.0f, 0.0f, 1.0f));
        if (const Collider* hit = GetLastHitCollider())
            hit->Draw();
        // A contact equal to a default point is taken as none, and no sphere is drawn.
        if (!(lastContact == Point3Vexo())) {
            rs->PushXForm(nullptr);
            rs->Translate(lastContact);
            DrawWireSphere(1.0f);
            rs->PopXForm();
        }
        rs->Color(AColorVexo(1.0f, 0.0f, 0.0f, 1.0f));
    }
    rs->PopStates(2);
}
