#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/XForm.h>
#include <Utils/Saveable.h>
#include <Utils/Str.h>
#include <Utils/Tree.h>

#include <vector>

class AnimTree;
class Stream;

constexpr ClassID ANIM_CLASS_ID(unsigned n)
{
    return MakeClassID("ANM", n);
}
constexpr ClassID ID_ANIMATION = ANIM_CLASS_ID(0);
constexpr ClassID ID_KEYANIMATION = ANIM_CLASS_ID(1);

// A named animation with an optional tree of sub-animations: node n of the
// tree animates node n of the playing transform's sub-transform tree.
// Animations are shared read-only by the transforms that play them.
class VEXO_API Animation : public Saveable {
public:
    // An empty name becomes "Unnamed".
    explicit Animation(const Str& name = Str());
    ~Animation() override;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    void FreeAll() override;
    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;

    // b must be an animation. Replaces the sub-animations by a copy of b's;
    // the name is not copied.
    virtual void Copy(const Base* b);
    virtual void SetName(const Str& s);
    // Duration in seconds; 1 for the base.
    virtual float Length() const;
    // Poses xform (and its sub-transforms) at the time; the base does nothing.
    virtual void GetState(float time, XForm* xform) const;
    // Adds a (taking ownership) below parent, or below this animation when
    // parent is this animation. Returns the node id, or 255 when nothing was
    // added: a is then deleted, except when it is null, this animation or
    // already one of its nodes.
    virtual unsigned short AddNode(Animation* a, Animation* parent);
    virtual unsigned short AddNode(Animation* a, unsigned short parentId);

    const Str& GetName() const { return name; }
    AnimTree* GetSubAnims() const { return subAnims; }

protected:
    void FreeThis() override;

    Str name;
    AnimTree* subAnims = nullptr;
};

// Key frames evenly spaced in time: key k holds the pose at k * frameDelta.
class VEXO_API KeyAnimation : public Animation {
public:
    explicit KeyAnimation(const Str& name = Str());
    ~KeyAnimation() override;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;
    void Copy(const Base* b) override;
    // (key count - 1) * frameDelta; 0 without keys.
    float Length() const override;
    // Blends the two keys around the time (clamped to 0 below). Nothing
    // happens past the last key, with fewer than two keys or with a frame
    // delta that is not above 0. Sub-animations are posed with the same key
    // index and weights on the matching nodes of the transform's tree; nodes
    // that do not exist there, are not key animations or have too few keys are
    // left alone.
    void GetState(float time, XForm* xform) const override;

    virtual float GetFrameDelta() const;
    virtual void SetFrameDelta(float d);
    // Two keys 3 seconds apart rolling from 0 to 60 degrees.
    virtual void MakeTestAnim();

    std::vector<XFormKey>& GetKeys() { return keys; }
    const std::vector<XFormKey>& GetKeys() const { return keys; }

protected:
    void FreeThis() override;

    float frameDelta = 1.0f;
    std::vector<XFormKey> keys;
};

// A tree of animations (nodes are checked to be animations when read). Written
// and created as a plain tree ("TRE":0).
class VEXO_API AnimTree : public Tree {
public:
    explicit AnimTree(Animation* root = nullptr);

    Base* Clone() const override;
    // Also refuses nodes without an object.
    bool Read(Stream* s) override;

    // Null when the node holds no animation.
    Animation* operator[](unsigned short id) const;
    Animation* GetRoot() const;
};
