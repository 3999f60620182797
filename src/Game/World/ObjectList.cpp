/*
 * Keeps a dense array of object pointers in which an object also stores its own position, in the
 * listIndex slot picked by indexOffset, so membership tests and removal need no search. Insert,
 * Remove, Swap and InsertionSort change the array entry and the stored position together, and
 * Contains relies on the two agreeing. Removal fills the gap from the end and so disturbs the
 * order, which InsertionSort brings back.
 */
#include <Game/World/ObjectList.h>

#include <Game/World/GameObject.h>
#include <Utils/Log.h>
#include <Utils/Profiler.h>

#include <utility>

bool ObjectList::Insert(GameObject* obj)
{
    if (!obj)
        return false;
    // An object with a position here counts as inserted, so a repeated call succeeds without
    // adding a duplicate.
    if (obj->listIndex[indexOffset] != kAbsent)
        return true;
    if (objects.size() >= kCapacity) {
        LogPrint("ObjectList::Insert(): list %d is full, object '%s' refused\n", indexOffset, obj->name);
        return false;
    }
    obj->listIndex[indexOffset] = static_cast<uint16_t>(objects.size());
    objects.push_back(obj);
    return true;
}

void ObjectList::Remove(uint16_t pos)
{
    if (pos == kAbsent || pos >= objects.size())
        return;
    objects[pos]->listIndex[indexOffset] = kAbsent;
    const size_t last = objects.size() - 1;
    // Removing position 1 from A, B, C, D puts D there, sets D's index to 1 and leaves A, D, C.
    // When the entry is itself the last one, the move must be skipped, or it would give the
    // removed object its index back.
    if (pos != last) {
        objects[pos] = objects[last];
        objects[pos]->listIndex[indexOffset] = pos;
    }
    objects.pop_back();
}

void ObjectList::Remove(GameObject* obj)
{
    if (Contains(obj))
        Remove(obj->listIndex[indexOffset]);
}

void ObjectList::SetAt(GameObject* obj, int pos)
{
    if (pos >= 0 && static_cast<size_t>(pos) < objects.size())
        objects[static_cast<size_t>(pos)] = obj;
    else if (objects.size() < kCapacity)
        objects.push_back(obj);
    else
        LogPrint("ObjectList::SetAt(): list %d is full\n", indexOffset);
}

void ObjectList::Swap(int i, int j)
{
    if (i < 0 || j < 0 || i >= Length() || j >= Length() || i == j)
        return;
    GameObject*& a = objects[static_cast<size_t>(i)];
    GameObject*& b = objects[static_cast<size_t>(j)];
    std::swap(a, b);
    if (a)
        a->listIndex[indexOffset] = static_cast<uint16_t>(i);
    if (b)
        b->listIndex[indexOffset] = static_cast<uint16_t>(j);
}

namespace {

// Drawing order: by texture, then by model, so the renderer changes state as
// rarely as possible.
bool DrawsBefore(const GameObject* a, const GameObject* b)
{
    if (a->textureId != b->textureId)
        return a->textureId < b->textureId;
    return a->modelId < b->modelId;
}

} // namespace

void ObjectList::InsertionSort(int mode)
{
    PROFILE_CALL(PROFILE_FRAME, "ObjectList::InsertionSort");
    if (mode != 2)
        return;
    // Frame to frame the order hardly changes, so an insertion sort is close
    // to linear here. Positions are rewritten as entries move.
    for (size_t i = 1; i < objects.size(); ++i) {
        GameObject* moving = objects[i];
        size_t j = i;
        // The comparison is strict, so the walk stops at an equal entry and objects with the same
        // texture and model keep their relative order.
        while (j > 0 && DrawsBefore(moving, objects[j - 1])) {
            objects[j] = objects[j - 1];
            objects[j]->listIndex[indexOffset] = static_cast<uint16_t>(j);
            --j;
        }
        if (j != i) {
            objects[j] = moving;
            moving->listIndex[indexOffset] = static_cast<uint16_t>(j);
        }
    }
}

void ObjectList::Clear()
{
    for (GameObject* obj : objects)
        if (obj && obj->listIndex[indexOffset] != kAbsent)
            obj->listIndex[indexOffset] = kAbsent;
    objects.clear();
}

bool ObjectList::Contains(const GameObject* obj) const
{
    if (!obj)
        return false;
    const uint16_t pos = obj->listIndex[indexOffset];
    // A stored position is not enough: the slot must be in range and hold this very object.
    return pos != kAbsent && pos < objects.size() && objects[pos] == obj;
}

GameObject* ObjectList::At(int i) const
{
    if (i < 0 || i >= Length())
        return nullptr;
    return objects[static_cast<size_t>(i)];
}
