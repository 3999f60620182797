/*
 * Keeps a uniform grid of cells over the world and answers collision, ray and nearness searches
 * from it. InitSectors reads the cell counts and size from the script table, SetSectorGrid builds
 * the cells, and the searches that walk cells first check that a grid exists. A listed collider
 * has two records that must agree: its pointer in every cell its box covers, and that cell range
 * in its owner's filedColliders. Adding, updating and removing change both together. Cells hold
 * bare pointers, so an object must leave the grid before its colliders are deleted.
 */
#include <Game/World/World.h>

#include "World/WorldScript.h"

#include <Game/World/GameObject.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Vexo/Collider.h>
#include <Vexo/XForm.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The cast is unchecked, so a collider in the grid must belong to a GameObject. The searches test
// the result for null before using it.
GameObject* OwnerOf(const Collider* c)
{
    return static_cast<GameObject*>(c->GetObj());
}

// Cell of one coordinate, clamped into 0..count-1 in floating point before
// the conversion, so far-away or non-finite coordinates cannot overflow.
int CellOf(float coordinate, float minimum, float size, int count)
{
    // With minimum -50, size 20 and count 5, coordinate 25 gives 75 / 20 = 3.75, cell 3, and
    // coordinate 50 gives 5.0, which is held to cell 4.
    const double f = (static_cast<double>(coordinate) - minimum) / size;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends in cell
    // 0 and does not reach the cast.
    if (!(f >= 0.0))
        return 0;
    if (f >= count)
        return count - 1;
    return static_cast<int>(f);
}

} // namespace

bool World::InitSectors()
{
    lua_State* L = GetLuaState();
    if (!L)
        return false;
    LuaStackBlock block(L);
    worldscript::PushRef(L, luaRef);
    const int w = lua_gettop(L);
    if (!lua_istable(L, w)) {
        LogPrint("World::InitSectors(): the world has no script table\n");
        return false;
    }
    // This setting is stored before the grid is checked, so it takes effect even when the grid is
    // refused below.
    double value = 1.0;
    if (worldscript::GetNumber(L, w, "collisions", value))
        collisions = value != 0.0;
    double nx = 0.0, ny = 0.0, nz = 0.0, size = 0.0;
    worldscript::GetNumber(L, w, "xSectors", nx);
    worldscript::GetNumber(L, w, "ySectors", ny);
    worldscript::GetNumber(L, w, "zSectors", nz);
    worldscript::GetNumber(L, w, "sectorSize", size);
    // Values that are missing, NaN, below 1 or above the limit become 0, which SetSectorGrid
    // refuses. A fraction is cut off: 4.7 gives 4 cells.
    auto count = [](double v) {
        return v >= 1.0 && v <= static_cast<double>(kMaxSectorCount) ? static_cast<int>(v) : 0;
    };
    return SetSectorGrid(count(nx), count(ny), count(nz), static_cast<float>(size));
}

bool World::SetSectorGrid(int nx, int ny, int nz, float size)
{
    // The product is taken in 64 bits because counts that are acceptable one by one can exceed an
    // int together: 2000 x 2000 x 2000 is 8,000,000,000.
    const int64_t cells = static_cast<int64_t>(nx) * ny * nz;
    const bool countsOk = nx >= 1 && ny >= 1 && nz >= 1 && cells <= kMaxSectorCount;
    const bool sizeOk = std::isfinite(size) && size > 0.0f;
    // A finite size can still overflow to infinity once multiplied by the longest count, which
    // would make the world box useless.
    const float extent = static_cast<float>(std::max({nx, ny, nz})) * size;
    // A refusal comes before any change, so the previous grid and its contents stay in use.
    if (!countsOk || !sizeOk || !std::isfinite(extent)) {
        LogPrint("World::InitSectors(): refused a grid of %d x %d x %d cells of size %g\n", nx, ny, nz,
                 static_cast<double>(size));
        return false;
    }
    // Objects leave the old grid and enter the new one, so no cell keeps a
    // collider the grid no longer knows.
    for (GameObject* obj : allObjects)
        RemoveFromSectors(obj);

    // The dimensions may change only after the removals above: the recorded cell ranges refer to
    // the old layout of `sectors`.
    xSectors = nx;
    ySectors = ny;
    zSectors = nz;
    sectorSize = size;
    sectorsPerLayer = nx * ny;
    sectorCount = static_cast<int>(cells);
    // Integer halves put the origin on a cell corner, and an odd count gives the extra cell to the
    // positive side. With 5 cells of size 20, the half is 2 and the axis runs from -40 to 60.
    const int hx = nx / 2, hy = ny / 2, hz = nz / 2;
    worldBox.min = Point3Vexo(-hx * size, -hy * size, -hz * size);
    worldBox.max = Point3Vexo((nx - hx) * size, (ny - hy) * size, (nz - hz) * size);
    sectors.assign(static_cast<size_t>(sectorCount), Sector{});
    for (Sector& sector : sectors)
        sector.world = this;
    // Each object is judged afresh here; one that does not qualify for the grid is left out by
    // AddToSectors.
    for (GameObject* obj : allObjects)
        AddToSectors(obj);
    return true;
}

// Points outside the world box get the nearest border cell, so objects that stray outside stay
// listed and can still be found there.
void World::CalcSectors(const Point3Vexo& p, int& x, int& y, int& z) const
{
    x = CellOf(p.x, worldBox.min.x, sectorSize, xSectors);
    y = CellOf(p.y, worldBox.min.y, sectorSize, ySectors);
    z = CellOf(p.z, worldBox.min.z, sectorSize, zSectors);
}

// Both ends of each range are inclusive, so loops over them use <=. A box within one cell gives x0
// == x1.
void World::CalcSectors(const Box3Vexo& b, int& x0, int& x1, int& y0, int& y1, int& z0, int& z1) const
{
    CalcSectors(b.min, x0, y0, z0);
    CalcSectors(b.max, x1, y1, z1);
}

void World::CalcSectors(const Collider* c, int& x0, int& x1, int& y0, int& y1, int& z0, int& z1) const
{
    CalcSectors(c->GetAABB(), x0, x1, y0, y1, z0, z1);
}

// Needs an existing grid: with a count of 0 the upper bound would be -1, and std::clamp requires
// the lower bound not to exceed the upper.
void World::ClampCells(int& x0, int& x1, int& y0, int& y1, int& z0, int& z1) const
{
    x0 = std::clamp(x0, 0, xSectors - 1);
    x1 = std::clamp(x1, 0, xSectors - 1);
    y0 = std::clamp(y0, 0, ySectors - 1);
    y1 = std::clamp(y1, 0, ySectors - 1);
    z0 = std::clamp(z0, 0, zSectors - 1);
    z1 = std::clamp(z1, 0, zSectors - 1);
}

// The pointer refers into the `sectors` vector, so it must not be kept across a call of
// SetSectorGrid, which refills that vector.
const Sector* World::GetSector(int i) const
{
    if (i < 0 || i >= sectorCount)
        return nullptr;
    return &sectors[static_cast<size_t>(i)];
}

namespace {

using Filed = GameObject::FiledCollider;

// Only the ranges are compared; the collider pointers are left out.
bool SameCells(const Filed& a, const Filed& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1 && a.z0 == b.z0 && a.z1 == b.z1;
}

bool Inside(const Filed& r, int x, int y, int z)
{
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1 && z >= r.z0 && z <= r.z1;
}

// The owner's entry for collider `c` (the i-th of its colliders): at index i
// when the colliders were entered in order, else searched.
Filed* FindFiled(GameObject* owner, const Collider* c, size_t i)
{
    // Positions in the two lists can drift apart: null colliders are skipped on entry, so with
    // colliders {A, null, B} the entry of B is at index 1, not 2, and the search finds it.
    std::vector<Filed>& filed = owner->filedColliders;
    if (i < filed.size() && filed[i].collider == c)
        return &filed[i];
    for (Filed& f : filed)
        if (f.collider == c)
            return &f;
    return nullptr;
}

} // namespace

void World::AddToSectors(GameObject* owner, Collider* c)
{
    // A collider not yet listed is in no cell, and its range names every
    // cell once: no cell can hold it twice.
    Filed r{c, 0, 0, 0, 0, 0, 0};
    CalcSectors(c, r.x0, r.x1, r.y0, r.y1, r.z0, r.z1);
    for (int z = r.z0; z <= r.z1; ++z)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                sectors[static_cast<size_t>(GetSectorIndex(x, y, z))].colliders.push_back(c);
    // The range is recorded because removal must visit the cells actually entered, and the
    // collider's box may have moved by then. This push can reallocate the list, so pointers from
    // FindFiled do not survive it.
    owner->filedColliders.push_back(r);
    owner->filedWorld = this;
}

void World::AddToSectors(GameObject* obj)
{
    // Objects without the hit flag, without a collider type or not in this world's list stay out
    // of the grid.
    if (!obj || !HasSectors() || !obj->GetFlag(OBJF_COLLIDE_IS_HIT) ||
        obj->colliderType == ColliderType_None || !allObjects.Contains(obj))
        return;
    if (obj->filedWorld && obj->filedWorld != this)
        return; // listed by another world's grid
    if (obj->colliders.empty())
        obj->SyncCollidersWithModel();
    // The collider boxes must match the object's current transform before their cells are
    // computed.
    obj->TransformColliders();
    // When nothing was listed at the start, the search per collider is skipped, which keeps the
    // first entry of an object with many colliders from growing with the square of their number.
    const bool noneListed = obj->filedColliders.empty();
    for (size_t i = 0; i < obj->colliders.size(); ++i) {
        Collider* c = obj->colliders[i];
        if (c && (noneListed || !FindFiled(obj, c, i)))
            AddToSectors(obj, c);
    }
}

void World::RemoveFromSectors(GameObject* obj)
{
    // Whatever the flags say now, every collider the grid lists leaves it:
    // the object's colliders may be deleted right after this.
    if (!obj || obj->filedWorld != this)
        return;
    // Clearing this first marks the object as unlisted, so a second call returns early and a later
    // UpdateSectors enters it anew.
    obj->filedWorld = nullptr;
    std::vector<Filed>& filed = obj->filedColliders;
    if (filed.empty())
        return;
    // All of them in one pass over the cells they cover: an object of many
    // colliders (faces) would otherwise walk each of its cells once per
    // collider.
    std::vector<const Collider*>& leaving = leavingColliders;
    // The member vector is reused, and clearing it keeps its capacity, so repeated removals need
    // not allocate.
    leaving.clear();
    // The range starts inside out, with minimums past the last cell and maximums at -1, so the
    // first entry replaces all six bounds. Ranges 0..1 and 4..5 merge to 0..5; cells 2 and 3 are
    // then walked with nothing to remove.
    Filed all{nullptr, xSectors, -1, ySectors, -1, zSectors, -1};
    for (const Filed& r : filed) {
        all = {nullptr,
               std::min(all.x0, r.x0),
               std::max(all.x1, r.x1),
               std::min(all.y0, r.y0),
               std::max(all.y1, r.y1),
               std::min(all.z0, r.z0),
               std::max(all.z1, r.z1)};
        leaving.push_back(r.collider);
    }
    filed.clear();
    // The last hit is forgotten if its collider is leaving. Only addresses are compared, and the
    // lookup has to happen while the object still holds its colliders.
    if (const Collider* lastHit = GetLastHitCollider();
        lastHit && std::find(leaving.begin(), leaving.end(), lastHit) != leaving.end()) {
        lastHitObject = nullptr;
        lastHitObjectIndex = lastHitColliderIndex = -1;
    }
    // Sorting allows a binary search for every pointer met in the cells, which matters when an
    // object has many colliders.
    std::sort(leaving.begin(), leaving.end());
    const auto isLeaving = [&](const Collider* c) {
        return std::binary_search(leaving.begin(), leaving.end(), c);
    };
    for (int z = all.z0; z <= all.z1; ++z)
        for (int y = all.y0; y <= all.y1; ++y)
            for (int x = all.x0; x <= all.x1; ++x) {
                std::vector<Collider*>& list =
                    sectors[static_cast<size_t>(GetSectorIndex(x, y, z))].colliders;
                list.erase(std::remove_if(list.begin(), list.end(), isLeaving), list.end());
            }
}

// For an object already listed here, the collider boxes are read as they stand; the caller must
// have brought them up to date with the transform. An unlisted object goes through the checks and
// the transform in AddToSectors.
void World::UpdateSectors(GameObject* obj)
{
    if (!obj)
        return;
    if (obj->filedWorld != this) {
        AddToSectors(obj);
        return;
    }
    for (size_t i = 0; i < obj->colliders.size(); ++i) {
        Collider* c = obj->colliders[i];
        Filed* listed = FindFiled(obj, c, i);
        if (!listed) {
            AddToSectors(obj, c);
            continue;
        }
        // If the x range goes from 2..4 to 3..5, the collider leaves column 2, enters column 5,
        // and the lists of columns 3 and 4 are not touched.
        Filed now{c, 0, 0, 0, 0, 0, 0};
        CalcSectors(c, now.x0, now.x1, now.y0, now.y1, now.z0, now.z1);
        // `listed` stays valid: nothing is added to the owner's list below.
        Filed& was = *listed;
        if (SameCells(now, was))
            continue;
        // Only the cells that differ between the two ranges change.
        for (int z = was.z0; z <= was.z1; ++z)
            for (int y = was.y0; y <= was.y1; ++y)
                for (int x = was.x0; x <= was.x1; ++x)
                    if (!Inside(now, x, y, z)) {
                        std::vector<Collider*>& list =
                            sectors[static_cast<size_t>(GetSectorIndex(x, y, z))].colliders;
                        list.erase(std::remove(list.begin(), list.end(), c), list.end());
                    }
        for (int z = now.z0; z <= now.z1; ++z)
            for (int y = now.y0; y <= now.y1; ++y)
                for (int x = now.x0; x <= now.x1; ++x)
                    if (!Inside(was, x, y, z))
                        sectors[static_cast<size_t>(GetSectorIndex(x, y, z))].colliders.push_back(c);
        // The record must follow the lists at once, since the next update or removal finds the
        // collider's cells by it.
        was = now;
    }
}

bool World::IsInSectors(const GameObject* obj) const
{
    return obj && obj->filedWorld == this && !obj->filedColliders.empty();
}

namespace {

// A prefetch is only a hint to the processor and does not change any result.
void Prefetch(const void* p)
{
    if (p)
        __builtin_prefetch(p);
}

// Every cache line of the block of `bytes` bytes at p, into the outer
// caches (the block is needed a few objects later).
void PrefetchBlock(const void* p, size_t bytes)
{
    // A step of one line covers a block of 200 bytes with hints at offsets 0, 64, 128 and 192.
    constexpr size_t kLine = 64;
    if (!p)
        return;
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += kLine)
        __builtin_prefetch(c + at);
}

} // namespace

void World::PrefetchMovesAhead(int i) const
{
    // Each stage reads what the one before asked for, one step of
    // kPrefetchStep objects nearer to the move.
    constexpr int kStages = 4;
    // Stage 0 looks furthest ahead and stage 3 at the next object. If the step were 2, a call with
    // i = 10 would touch objects 17, 15, 13 and 11, so an object passes through the stages in
    // order as i advances.
    for (int stage = 0; stage < kStages; ++stage) {
        const GameObject* obj = allObjects.At(i + kPrefetchStep * (kStages - 1 - stage) + 1);
        if (obj)
            PrefetchMove(*obj, stage);
    }
}

// The order of stages follows the pointers: the object itself, then what its fields point to, then
// the first colliders and cells, then the cells' lists. Reading a level too early would cause the
// very cache miss this is meant to hide.
void World::PrefetchMove(const GameObject& obj, int stage) const
{
    switch (stage) {
    case 0:
        PrefetchBlock(&obj, sizeof(GameObject));
        break;
    case 1:
        Prefetch(obj.xform);
        Prefetch(obj.savedXForm);
        Prefetch(obj.colliders.data());
        Prefetch(obj.prevColliders.data());
        Prefetch(obj.filedColliders.data());
        break;
    default: {
        if (stage == 2) {
            if (!obj.colliders.empty())
                Prefetch(obj.colliders.front());
            if (!obj.prevColliders.empty())
                Prefetch(obj.prevColliders.front());
        }
        if (obj.filedWorld != this || obj.filedColliders.empty())
            break;
        // The cells of the first collider, a few at most: stage 2 the cells
        // themselves, 3 their lists.
        const GameObject::FiledCollider& f = obj.filedColliders.front();
        // All three loops share this budget, so a collider covering 3 x 3 x 3 = 27 cells stops
        // after 8.
        int left = 8;
        for (int z = f.z0; z <= f.z1 && left > 0; ++z)
            for (int y = f.y0; y <= f.y1 && left > 0; ++y)
                for (int x = f.x0; x <= f.x1 && left > 0; ++x, --left) {
                    const Sector& cell = sectors[static_cast<size_t>(GetSectorIndex(x, y, z))];
                    if (stage == 2)
                        Prefetch(&cell);
                    else
                        Prefetch(cell.colliders.data());
                }
        break;
    }
    }
}

// A collider counts once per cell it is in: one covering 2 x 2 x 1 cells adds 4.
int World::NumColliders() const
{
    size_t n = 0;
    for (const Sector& sector : sectors)
        n += sector.colliders.size();
    return static_cast<int>(n);
}

// The hit is kept as an object and two indices, which are checked at each use. The stored pointer
// is compared with the list before it is followed, so an object that has left its place in the
// list gives null.
Collider* World::GetLastHitCollider() const
{
    if (!lastHitObject || lastHitObjectIndex < 0 || allObjects.At(lastHitObjectIndex) != lastHitObject)
        return nullptr;
    if (lastHitColliderIndex < 0 || lastHitColliderIndex >= static_cast<int>(lastHitObject->colliders.size()))
        return nullptr;
    return lastHitObject->colliders[static_cast<size_t>(lastHitColliderIndex)];
}

// The contact point is stored even when the object or collider is not accepted; the hit itself is
// then left empty.
void World::SetLastHit(GameObject* obj, const Collider* c, const Point3Vexo& contact)
{
    lastHitObject = nullptr;
    lastHitObjectIndex = lastHitColliderIndex = -1;
    lastContact = contact;
    if (!obj || !allObjects.Contains(obj))
        return;
    const auto found = std::find(obj->colliders.begin(), obj->colliders.end(), c);
    if (found == obj->colliders.end())
        return;
    lastHitObject = obj;
    lastHitObjectIndex = obj->listIndex[0];
    lastHitColliderIndex = static_cast<int>(found - obj->colliders.begin());
}

// ---- searches

bool World::FindCollision(Collider* moved, Collider* previous, CollisionResult& result)
{
    if (!moved || !previous || !HasSectors())
        return false;
    // The box spans the previous and the current position, so a fast mover also meets colliders
    // that lie between the two.
    Box3Vexo swept = moved->GetAABB();
    swept += previous->GetAABB();
    const GameObject* mover = OwnerOf(moved);
    int x0, x1, y0, y1, z0, z1;
    CalcSectors(swept, x0, x1, y0, y1, z0, z1);
    bool found = false;
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (Collider* c : sectors[static_cast<size_t>(GetSectorIndex(x, y, z))].colliders) {
                    const GameObject* other = OwnerOf(c);
                    if (other == mover || !other || !mover)
                        continue;
                    // The box test reads only the collider; most candidates
                    // fail it before their owner's memory is touched.
                    if (!c->GetAABB().Intersects(swept))
                        continue;
                    // Both sides must accept each other's mask; one refusal is enough to skip the
                    // pair.
                    if (!other->Filter(mover->nCollisionMask) || !mover->Filter(other->nCollisionMask))
                        continue;
                    // The walk goes on after a hit, with the same result passed to every test. A
                    // collider in several cells can be tested more than once.
                    if (c->SweepTest(moved, previous, result))
                        found = true;
                }
    return found;
}

// All colliders of the cell are tested, even after a hit, because their order in the list says
// nothing about distance.
bool World::TestCell(int cell, const Segment& piece, unsigned mask, CollisionResult& result)
{
    bool found = false;
    for (Collider* c : sectors[static_cast<size_t>(cell)].colliders) {
        const GameObject* owner = OwnerOf(c);
        if (owner && owner->Filter(mask) && c->PointSweepTest(piece, result))
            found = true;
    }
    return found;
}

// Narrows the range 0..1 of the segment by each axis in turn. For a box from -50 to 50, a start of
// -100 and a direction of 200, the axis leaves 0.25 to 0.75.
bool World::ClipToWorldBox(const Segment& s, float& tEnter, float& tExit) const
{
    tEnter = 0.0f;
    tExit = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float start = s.start[axis];
        const float d = s.dir[axis];
        const float lo = worldBox.min[axis];
        const float hi = worldBox.max[axis];
        // A segment parallel to this axis's faces has no crossing to divide for: it is either
        // between them for its whole length or misses the box.
        if (d == 0.0f) {
            if (start < lo || start > hi)
                return false;
            continue;
        }
        float t0 = (lo - start) / d;
        float t1 = (hi - start) / d;
        // A negative direction meets the high face first, so the two crossings are put in order.
        if (t0 > t1)
            std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
        if (!(tEnter <= tExit))
            return false;
    }
    return true;
}

// Walks the cells in the order the segment crosses them, testing in each only the piece inside it,
// and returns at the first piece with a hit.
bool World::IntersectSegment(const Segment& s, unsigned mask, CollisionResult& result)
{
    constexpr float kWalkEnd = 0.999f;
    if (!HasSectors())
        return false;
    // Only the part inside the grid is walked: outside it every point clamps
    // into a border cell and the walk would never move on.
    float tStart, tEnd;
    if (!ClipToWorldBox(s, tStart, tEnd) || tStart >= kWalkEnd)
        return false;

    const int counts[3] = {xSectors, ySectors, zSectors};
    float inv[3];
    int cell[3], lastCell[3], step[3];
    float offset[3], boundary[3];
    CalcSectors(s.start + s.dir * tStart, cell[0], cell[1], cell[2]);
    CalcSectors(s.start + s.dir * tEnd, lastCell[0], lastCell[1], lastCell[2]);
    for (int axis = 0; axis < 3; ++axis) {
        // For a direction of 0 the inverse is infinite; the loop below skips such axes and does
        // not read it.
        inv[axis] = 1.0f / s.dir[axis];
        step[axis] = lastCell[axis] > cell[axis] ? 1 : lastCell[axis] < cell[axis] ? -1 : 0;
        offset[axis] = s.dir[axis] > 0.0f ? sectorSize : s.dir[axis] < 0.0f ? -sectorSize : 0.0f;
        // This is the cell's low edge, moved to the high edge when stepping up. With minimum -50,
        // size 20 and cell 1, the next crossing is at -10 going up and at -30 going down.
        boundary[axis] = worldBox.min[axis] + static_cast<float>(cell[axis]) * sectorSize;
        if (step[axis] > 0)
            boundary[axis] += offset[axis];
    }

    // The walk ends where the segment leaves the grid, or short of its last
    // thousandth.
    const float walkEnd = std::min(kWalkEnd, tEnd);
    float tPrev = tStart;
    Point3Vexo pieceStart = s.start + s.dir * tStart;
    // One piece crosses at most one cell face, so a 5 x 5 x 3 grid needs no more than 11 pieces;
    // the limit of 16 ends the loop even if rounding upsets the walk.
    const int maxPieces = xSectors + ySectors + zSectors + 3;
    for (int piece = 0; piece < maxPieces; ++piece) {
        float tNext = walkEnd;
        int axis = -1;
        // The nearest crossing ahead ends the piece. When two axes tie at a cell edge, the first
        // one steps and the next piece has zero length.
        for (int a = 0; a < 3; ++a) {
            if (s.dir[a] == 0.0f)
                continue;
            const float t = (boundary[a] - s.start[a]) * inv[a];
            if (t > tStart && t < tNext) {
                tNext = t;
                axis = a;
            }
        }
        const Segment pieceSegment(pieceStart, s.start + s.dir * tNext, s.radius);
        // Tests in a cell measure along the piece, so the value is reset for each new piece.
        result.t = CollisionResult::kNone;
        if (TestCell(GetSectorIndex(cell[0], cell[1], cell[2]), pieceSegment, mask, result)) {
            // Converts the hit back to a fraction of the whole segment: at 0.4 of a piece from
            // 0.25 to 0.5, it becomes 0.25 + 0.25 * 0.4 = 0.35.
            result.t = tPrev + (tNext - tPrev) * result.t;
            return true;
        }
        if (axis < 0 || tNext >= walkEnd)
            return false;
        pieceStart = pieceSegment.end;
        boundary[axis] += offset[axis];
        tPrev = tNext;
        cell[axis] += step[axis];
        // Checked before the next round uses the cell as an index.
        if (cell[axis] < 0 || cell[axis] >= counts[axis])
            return false;
    }
    return false;
}

// Visits every cell of the segment's box instead of walking along it, and does not reset the
// result, so the caller's starting values reach the tests.
bool World::IntersectSegmentAABB(const Segment& s, unsigned mask, CollisionResult& result)
{
    if (!HasSectors())
        return false;
    int x0, x1, y0, y1, z0, z1;
    CalcSectors(s.box, x0, x1, y0, y1, z0, z1);
    bool found = false;
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (Collider* c : sectors[static_cast<size_t>(GetSectorIndex(x, y, z))].colliders) {
                    const GameObject* owner = OwnerOf(c);
                    if (owner && owner->Filter(mask) && c->AABBPointSweepTest(s, result))
                        found = true;
                }
    return found;
}

// The segment is not used: the angle comes from `self`. Distance plays no part, and the best
// object must have a cosine of at least 0.99, about 8 degrees.
GameObject* World::FindNearRay(GameObject* self, const Segment&, unsigned mask)
{
    if (!self)
        return nullptr;
    GameObject* best = nullptr;
    float bestCos = -std::numeric_limits<float>::infinity();
    for (GameObject* obj : allObjects) {
        if (obj == self || !obj->GetFlag(OBJF_COLLIDE_IS_HIT) || !obj->Filter(mask))
            continue;
        const float c = self->CosAngleTo(obj);
        if (c > bestCos) {
            bestCos = c;
            best = obj;
        }
    }
    return best && bestCos >= 0.99f ? best : nullptr;
}

GameObject* World::FindSelection(GameObject* self, const Point3Vexo& origin, const Point3Vexo& dir)
{
    constexpr unsigned kAllButMissiles = 0x5FFFF;
    constexpr unsigned kSelectable = 0xBFFF;
    // The reach is 1000 times the length of `dir`, so a unit vector gives 1000 units.
    const Segment ray(origin, origin + dir * 1000.0f, 0.0f);
    CollisionResult hit;
    if (IntersectSegment(ray, kAllButMissiles, hit) && hit.collider) {
        GameObject* owner = OwnerOf(hit.collider);
        if (owner && owner->Filter(kSelectable)) {
            lastCheckPoint = hit.point;
            return owner;
        }
    }
    // Reached when the ray hits nothing or something that cannot be selected; the object closest
    // to the line of view is tried instead.
    GameObject* candidate = FindNearRay(self, ray, kSelectable);
    if (!candidate)
        return nullptr;
    const Point3Vexo centre = candidate->GetCenter();
    const Segment sight(origin, centre, 0.0f);
    CollisionResult blocking;
    // The candidate counts only if the first thing hit on the way to its centre is the candidate
    // itself. The check point is updated even when something else blocks the view.
    if (IntersectSegment(sight, kAllButMissiles, blocking) && blocking.collider) {
        lastCheckPoint = blocking.point;
        return OwnerOf(blocking.collider) == candidate ? candidate : nullptr;
    }
    // No hit on the way also counts as a free view, and the centre serves as the check point.
    lastCheckPoint = centre;
    return candidate;
}

// Appends to `result` without clearing it; objects already in it are not added again.
void World::GetNearObjects(const GameObject* self, float radius, std::vector<GameObject*>& result,
                           unsigned mask) const
{
    if (!self || !HasSectors() || !(radius >= 0.0f))
        return;
    int x0, x1, y0, y1, z0, z1;
    if (!self->bbox.IsEmpty()) {
        CalcSectors(self->bbox, x0, x1, y0, y1, z0, z1);
    } else {
        CalcSectors(self->GetPos(), x0, y0, z0);
        x1 = x0;
        y1 = y0;
        z1 = z0;
    }
    // Capping by the longest side keeps a huge or infinite radius within int range. Radius 50 with
    // cells of 20 gives 2.5, cut to 2, plus 1: three extra cells on each side.
    const double rings =
        std::min<double>(static_cast<double>(radius) / sectorSize, std::max({xSectors, ySectors, zSectors}));
    const int n = static_cast<int>(rings) + 1;
    x0 -= n, y0 -= n, z0 -= n, x1 += n, y1 += n, z1 += n;
    ClampCells(x0, x1, y0, y1, z0, z1);
    const float radiusSq = radius * radius;
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (const Collider* c : sectors[static_cast<size_t>(GetSectorIndex(x, y, z))].colliders) {
                    GameObject* owner = OwnerOf(c);
                    if (!owner || owner == self || !owner->Filter(mask))
                        continue;
                    // The cells only narrow the choice; this distance decides.
                    if (self->DistanceSquared(owner) > radiusSq)
                        continue;
                    if (std::find(result.begin(), result.end(), owner) == result.end())
                        result.push_back(owner);
                }
}
