/*
 * Holds the plain and keyed animations that drive an XForm, and the tree that hangs sub-animations
 * below another animation. An animation owns its tree, so freeing, cloning and streaming go down
 * through it. Saving writes chunks tagged with an id, and ReadChunk takes them back one at a time,
 * passing over ids it does not know. GetState turns a time into a pair of keys with weights and
 * applies the same pair to the sub-animations, matched by node number.
 */
#include <Vexo/Animation.h>

#include <Utils/ClassList.h>
#include <Utils/Stream.h>

#include <cmath>
#include <string>

namespace {

enum AnimChunk : unsigned char {
    // These ids are stored in the stream, so a changed value would no longer match data written
    // before.
    CHUNK_NAME = 1,
    CHUNK_SUBANIMS = 10,
    CHUNK_KEYS = 20,
};

bool TreeHasNullNode(const Tree& t)
{
    for (unsigned short n = 0; n < t.NumSubNodes(); ++n)
        if (!t[n])
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Animation

Animation::Animation(const Str& n) : name(n.IsEmpty() ? Str("Unnamed") : n) {}

Animation::~Animation()
{
    Animation::FreeThis();
}

void Animation::FreeAll()
{
    FreeThis();
}

void Animation::FreeThis()
{
    delete subAnims;
    // The destructors of KeyAnimation and Animation both come through here, and the second pass
    // must find nothing to delete.
    subAnims = nullptr;
}

ClassID Animation::GetClassID() const
{
    return ID_ANIMATION;
}

bool Animation::IsA(ClassID id) const
{
    return id == ID_ANIMATION;
}

Base* Animation::Clone() const
{
    Animation* a = new Animation;
    a->Copy(this);
    return a;
}

bool Animation::ReadChunk(Stream* s, unsigned char id)
{
    switch (id) {
    case CHUNK_NAME:
        return name.Read(s);
    case CHUNK_SUBANIMS: {
        // Read straight into an animation tree: any other record fails its
        // class check, and the tree refuses nodes that are not animations.
        AnimTree* tree = new AnimTree(this);
        // The old tree is replaced only after a full read, so a failed one leaves it in place.
        if (!tree->Read(s)) {
            delete tree;
            return false;
        }
        delete subAnims;
        subAnims = tree;
        return true;
    }
    default:
        return true;
    }
}

bool Animation::WriteChunks(Stream* s) const
{
    if (!s->BeginChunk(CHUNK_NAME) || !name.Write(s) || !s->EndChunk())
        return false;
    if (subAnims)
        return s->BeginChunk(CHUNK_SUBANIMS) && subAnims->Write(s) && s->EndChunk();
    return true;
}

int Animation::FileSize() const
{
    return name.FileSize() + (subAnims ? subAnims->FileSize() : 0);
}

// Replaces the sub-animations with clones of those in b; the name stays as it was. A null b, or
// one that is no Animation, changes nothing.
void Animation::Copy(const Base* b)
{
    const Animation* a = dynamic_cast<const Animation*>(b);
    if (!a || a == this)
        return;
    // Clone before freeing: a may be one of this animation's own nodes.
    AnimTree* tree = a->subAnims ? static_cast<AnimTree*>(a->subAnims->Clone()) : nullptr;
    FreeAll();
    subAnims = tree;
    if (subAnims)
        subAnims->SetRoot(this);
}

void Animation::SetName(const Str& s)
{
    name = s;
}

float Animation::Length() const
{
    return 1.0f;
}

void Animation::GetState(float, XForm*) const {}

unsigned short Animation::AddNode(Animation* a, Animation* parent)
{
    if (!subAnims)
        return AddNode(a, Tree::kRootID);
    return AddNode(a, subAnims->GetID(parent));
}

// Takes over a and returns its node id. On kNoneID, a null, this animation itself or an existing
// node has been left alone, while a node the tree refused has been deleted, so a must not be used
// after that result.
unsigned short Animation::AddNode(Animation* a, unsigned short parentId)
{
    if (!a || a == this)
        return Tree::kNoneID;
    if (!subAnims)
        subAnims = new AnimTree(this);
    // Already a node: adding it twice would free it twice.
    if (subAnims->GetID(a) != Tree::kNoneID)
        return Tree::kNoneID;
    unsigned short id = subAnims->AddNode(a, parentId);
    if (id == Tree::kNoneID)
        delete a; // ownership passed to this animation with the call
    return id;
}

// ---------------------------------------------------------------------------
// KeyAnimation

KeyAnimation::KeyAnimation(const Str& n) : Animation(n) {}

KeyAnimation::~KeyAnimation()
{
    KeyAnimation::FreeThis();
}

void KeyAnimation::FreeThis()
{
    // Everything goes, sub-animations included, so that reading or copying
    // into a used animation leaves nothing of its old contents behind.
    keys.clear();
    Animation::FreeThis();
}

ClassID KeyAnimation::GetClassID() const
{
    return ID_KEYANIMATION;
}

// Answers to both ids, so a keyed animation also passes where a plain one is asked for.
bool KeyAnimation::IsA(ClassID id) const
{
    return id == ID_KEYANIMATION || Animation::IsA(id);
}

Base* KeyAnimation::Clone() const
{
    KeyAnimation* a = new KeyAnimation;
    a->Copy(this);
    return a;
}

bool KeyAnimation::ReadChunk(Stream* s, unsigned char id)
{
    if (id != CHUNK_KEYS)
        return Animation::ReadChunk(s, id);
    float delta = 0.0f;
    uint32_t count = 0;
    // Zero and negative values pass here; Length and GetState treat them as nothing to play.
    if (!s->ReadValue(delta) || !std::isfinite(delta))
        return false;
    frameDelta = delta;
    if (!s->ReadValue(count))
        return false;
    // Every key takes at least its flags byte.
    if (static_cast<int64_t>(count) > s->BytesLeft())
        return false;
    // The check above has to come first, so that a wrong count, say 1000 with 200 bytes left,
    // fails before memory is taken for it.
    keys.resize(count);
    for (XFormKey& k : keys)
        if (!k.Read(s))
            return false;
    return true;
}

bool KeyAnimation::WriteChunks(Stream* s) const
{
    if (!Animation::WriteChunks(s))
        return false;
    // ReadChunk takes these in the same order: delta, count, then the keys.
    if (!s->BeginChunk(CHUNK_KEYS) || !s->WriteValue(frameDelta) ||
        !s->WriteValue(static_cast<uint32_t>(keys.size())))
        return false;
    for (const XFormKey& k : keys)
        if (!k.Write(s))
            return false;
    return s->EndChunk();
}

int KeyAnimation::FileSize() const
{
    return Animation::FileSize() + 32 * static_cast<int>(keys.size());
}

void KeyAnimation::Copy(const Base* b)
{
    const KeyAnimation* k = dynamic_cast<const KeyAnimation*>(b);
    if (b == this)
        return;
    // Taken before Animation::Copy frees this animation's nodes, one of which
    // may be b.
    std::vector<XFormKey> newKeys;
    float newDelta = frameDelta;
    if (k) {
        newKeys = k->keys;
        newDelta = k->frameDelta;
    }
    Animation::Copy(b);
    if (k) {
        keys = std::move(newKeys);
        frameDelta = newDelta;
    }
}

// Keys lie frameDelta apart, so 5 keys at 3.0 last 4 × 3.0 = 12.0. The negated test also catches
// NaN.
float KeyAnimation::Length() const
{
    if (keys.empty() || !(frameDelta > 0.0f))
        return 0.0f;
    return static_cast<float>(keys.size() - 1) * frameDelta;
}

// Blends the two keys around time into xform. With 3 keys at 3.0, time 4.5 gives f = 1.5, so keys
// 1 and 2 get weight 0.5 each. Negative times count as 0; from time 6.0 on, where the last key
// lies, xform is left as it was.
void KeyAnimation::GetState(float time, XForm* xform) const
{
    if (!xform || !(frameDelta > 0.0f) || keys.size() < 2 || std::isnan(time))
        return;
    if (time < 0.0f)
        time = 0.0f;
    float f = time / frameDelta;
    // Also catches an infinite f before it is converted to an index.
    if (!(f < static_cast<float>(keys.size() - 1)))
        return;
    size_t i = static_cast<size_t>(f);
    float w2 = f - static_cast<float>(i);
    float w1 = 1.0f - w2;
    xform->InterpKeysAbs(w1, w2, keys[i], keys[i + 1]);

    XFormTree* xforms = xform->GetSubXForms();
    if (!subAnims || !xforms)
        return;
    // Sub-animations use the key index and weights found above, not their own frameDelta. A node
    // is skipped when it has no partner in the other tree, too few keys, or an XForm with an
    // animation of its own.
    for (int n = subAnims->NumSubNodes() - 1; n >= 0; --n) {
        unsigned short node = static_cast<unsigned short>(n);
        if (node >= xforms->NumSubNodes())
            continue;
        XForm* x = (*xforms)[node];
        const KeyAnimation* sub = dynamic_cast<const KeyAnimation*>((*subAnims)[node]);
        if (!x || !sub || sub->keys.size() < i + 2 || x->HasAnim())
            continue;
        x->InterpKeysAbs(w1, w2, sub->keys[i], sub->keys[i + 1]);
    }
}

float KeyAnimation::GetFrameDelta() const
{
    return frameDelta;
}

void KeyAnimation::SetFrameDelta(float d)
{
    frameDelta = d;
}

void KeyAnimation::MakeTestAnim()
{
    FreeAll();
    frameDelta = 3.0f;
    keys.resize(2);
    for (XFormKey& k : keys)
        k.flags = XFormKey::KEY_ANGLE_Y;
    keys[0].angles.y = 0.0f;
    keys[1].angles.y = 60.0f;
}

// ---------------------------------------------------------------------------
// AnimTree

AnimTree::AnimTree(Animation* root) : Tree(root)
{
    SetNodeClass(ID_ANIMATION);
}

Base* AnimTree::Clone() const
{
    AnimTree* t = new AnimTree(nullptr);
    // The copied nodes still point to the objects of this tree, so the loop puts a clone in place
    // of each. The new tree has no root until Copy calls SetRoot.
    t->nodes = nodes;
    for (TreeNode& n : t->nodes)
        if (n.object)
            n.object = dynamic_cast<Saveable*>(n.object->Clone());
    return t;
}

bool AnimTree::Read(Stream* s)
{
    if (!Tree::Read(s))
        return false;
    // One empty node is enough to refuse the whole tree, so after a good read each node has an
    // object.
    if (TreeHasNullNode(*this)) {
        FreeAll();
        return false;
    }
    return true;
}

Animation* AnimTree::operator[](unsigned short id) const
{
    return dynamic_cast<Animation*>(Tree::operator[](id));
}

Animation* AnimTree::GetRoot() const
{
    return dynamic_cast<Animation*>(Tree::GetRoot());
}

// ---------------------------------------------------------------------------
// Registration with the class list when the library is loaded.

namespace {

// The initialiser does the work. A new class needs only a row in the table, as the count follows
// from sizeof.
const bool animClassesRegistered = [] {
    const ClassReg table[] = {
        ClassRegOf<Animation>(ID_ANIMATION, "Animation", "Vexo"),
        ClassRegOf<KeyAnimation>(ID_KEYANIMATION, "KeyAnimation", "Vexo"),
    };
    return RegisterClasses(table, static_cast<int>(sizeof(table) / sizeof(table[0])));
}();

} // namespace
