#pragma once

#include <Game/GameApi.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class GameObject;

// An ordered list of objects whose members know their own position: each
// object keeps, in its listIndex[indexOffset], its index in this list (0xFFFF
// when absent), so membership tests, insertion and removal take constant time.
// Removal does not keep the order.
class GAME_API ObjectList {
public:
    static constexpr uint16_t kAbsent = 0xFFFF;
    // The 65536th object would need the index that marks absence.
    static constexpr size_t kCapacity = 0xFFFF;

    explicit ObjectList(int slot = 0) : indexOffset(slot) {}
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // Appends obj when it is not in the list yet. False (and logged) when the
    // list is full; true when obj is in the list afterwards.
    bool Insert(GameObject* obj);
    // Takes the object at pos out: the last object moves into its place.
    // kAbsent (or any position past the end) does nothing.
    void Remove(uint16_t pos);
    // Removes obj when it is in this list.
    void Remove(GameObject* obj);
    // Entry pos becomes obj (appended when pos is past the end); obj's stored
    // position is not touched.
    void SetAt(GameObject* obj, int pos);
    // Exchanges two entries and their stored positions.
    void Swap(int i, int j);
    // Mode 2 sorts by texture id, then model id, ascending; other modes do
    // nothing.
    void InsertionSort(int mode);
    void Clear();

    bool Contains(const GameObject* obj) const;
    int Length() const { return static_cast<int>(objects.size()); }
    bool Empty() const { return objects.empty(); }
    GameObject* operator[](int i) const { return objects[static_cast<size_t>(i)]; }
    GameObject* At(int i) const; // null outside the list
    int GetIndexOffset() const { return indexOffset; }

    auto begin() const { return objects.begin(); }
    auto end() const { return objects.end(); }

    std::vector<GameObject*> objects;
    int indexOffset;
};
