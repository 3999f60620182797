/*
 * Places objects in space: a transform holds a position, a uniform scale and a rotation matrix
 * whose rows are the right, front and up directions, and may own a tree of further transforms.
 * Derived classes take the rotation from angles, a quaternion or another transform they face, and
 * hand it to the render system in their matrix functions. Parent links are borrowed pointers kept
 * free of cycles; Push and Pop walk them for drawing, the world functions for coordinates. An
 * animation sets the placement aside and drives a pose inside it until EndAnim merges the two. In
 * HPRXForm, SetRot goes from angles to matrix and GetAngles goes back, with cached sines and
 * cosines kept in between.
 */
#include <Vexo/XForm.h>

#include <Vexo/Animation.h>
#include <Vexo/RendSys.h>
#include <Utils/ClassList.h>
#include <Utils/Profiler.h>
#include <Utils/Stream.h>
#include <Utils/VexoMath.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// These ids are written into streams, so changing a value makes existing records misread.
// CHUNK_ROT has two layouts: HPRXForm stores three angles under it and QuatXForm four quaternion
// components, so the class of the record decides how it is read.
enum XFormChunk : unsigned char {
    CHUNK_POS = 1,
    CHUNK_ROT = 2,
    CHUNK_SCALE = 3,
    CHUNK_SUBXFORMS = 4,
    CHUNK_OFFSET_TM = 5,
};

// Reads n floats one by one into out. A short read or a value that is not
// finite fails; the values read before stay set.
bool ReadFiniteFloats(Stream* s, float* out, int n)
{
    // Each value is tested in a local first, so NaN or infinity never lands in out. With n = 3 and
    // a bad second value, out[0] is new while out[1] and out[2] keep what they had.
    for (int i = 0; i < n; ++i) {
        float v;
        if (!s->ReadValue(v) || !std::isfinite(v))
            return false;
        out[i] = v;
    }
    return true;
}

bool WriteFloats(Stream* s, const float* in, int n)
{
    for (int i = 0; i < n; ++i)
        if (!s->WriteValue(in[i]))
            return false;
    return true;
}

// The chain stops at the first failure, so after a failed write the chunk is not ended; callers
// have to pass the failure on and not write further chunks.
bool WriteFloatChunk(Stream* s, unsigned char id, const float* in, int n)
{
    return s->BeginChunk(id) && WriteFloats(s, in, n) && s->EndChunk();
}

float Clamp1(float v)
{
    return std::clamp(v, -1.0f, 1.0f);
}

// Rt * v for the rotation block of m.
Point3Vexo TransposedTimes(const Matrix& m, const Point3Vexo& v)
{
    // These are the dot products of v with the right, front and up rows. For unit rows at right
    // angles this is the inverse of RotTimes and takes a vector from parent space to local space.
    return Point3Vexo(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                      m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

// Sums the rows weighted by v, x * right + y * front + z * up, which takes a local vector to
// parent space. With a front row of (-1, 0, 0), v = (0, 2, 0) becomes (-2, 0, 0).
Point3Vexo RotTimes(const Matrix& m, const Point3Vexo& v)
{
    return Point3Vexo(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                      m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

// Angle (degrees) and axis of q for the renderer; false for no rotation.
bool QuatToRotation(const QuatVexo& q, float& degrees, Point3Vexo& axis)
{
    float radians = 0.0f;
    AngAxisFromQ(q, radians, axis);
    degrees = radians * radToDeg;
    // On false the callers leave out the Rotate call, so a zero axis or a non-finite angle never
    // reaches the renderer.
    return axis.LengthSq() > 0.0f && std::isfinite(degrees);
}

} // namespace

// ---------------------------------------------------------------------------
// XFormKey

bool XFormKey::Read(Stream* s)
{
    if (!s->ReadValue(flags))
        return false;
    // Bit i of flags tells whether values[i] is in the stream, lowest bit first, so this order is
    // the record layout and must match Write. Flags of 0x41 mean pos.x followed by scale. Fields
    // whose bit is clear are left untouched.
    float* values[7] = {&pos.x, &pos.y, &pos.z, &angles.x, &angles.y, &angles.z, &scale};
    for (int bit = 0; bit < 7; ++bit)
        if ((flags & (1u << bit)) && !ReadFiniteFloats(s, values[bit], 1))
            return false;
    return true;
}

bool XFormKey::Write(Stream* s) const
{
    if (!s->WriteValue(flags))
        return false;
    const float* values[7] = {&pos.x, &pos.y, &pos.z, &angles.x, &angles.y, &angles.z, &scale};
    for (int bit = 0; bit < 7; ++bit)
        if ((flags & (1u << bit)) && !s->WriteValue(*values[bit]))
            return false;
    return true;
}

// Counts one byte for the flags and four for each float that Write emits: flags 0x47 have four
// bits set, giving 1 + 4 * 4 = 17. A change to Write has to be made here too.
int XFormKey::StreamSize() const
{
    int size = 1;
    for (int bit = 0; bit < 7; ++bit)
        if (flags & (1u << bit))
            size += 4;
    return size;
}

// ---------------------------------------------------------------------------
// XForm

XForm::XForm() : XForm(0.0f, 0.0f, 0.0f) {}

XForm::XForm(float x, float y, float z) : pos(x, y, z)
{
    BindRows();
}

// The rows are bound to the new object's own matrix before anything is copied; taking over x's
// pointers would leave them looking into x.
XForm::XForm(const XForm& x) : Saveable()
{
    BindRows();
    XForm::Copy(&x);
}

XForm::~XForm()
{
    XForm::FreeThis();
}

// A member-wise assignment would copy the row views and the tree pointer, leaving two owners for
// one tree. Copy clones the tree and leaves the rows bound to the own matrix.
XForm& XForm::operator=(const XForm& x)
{
    Copy(&x);
    return *this;
}

void XForm::BindRows()
{
    // Point3Vexo is three plain floats, so a row of the matrix can be viewed
    // as one; the views follow the matrix of this object, never of a copy.
    right = reinterpret_cast<Point3Vexo*>(&rot.m[0]);
    front = reinterpret_cast<Point3Vexo*>(&rot.m[4]);
    up = reinterpret_cast<Point3Vexo*>(&rot.m[8]);
}

void XForm::FreeAll()
{
    FreeThis();
}

// The tree is owned and deleted, the animation is only referenced and just dropped. Clearing the
// pointers makes a second call harmless, as when FreeAll is followed by the destructor.
void XForm::FreeThis()
{
    delete subXForms;
    subXForms = nullptr;
    anim = nullptr;
}

ClassID XForm::GetClassID() const
{
    return ID_XFORM;
}

bool XForm::IsA(ClassID id) const
{
    return id == ID_XFORM;
}

Base* XForm::Clone() const
{
    XForm* x = new XForm;
    x->Copy(this);
    return x;
}

// Reads the chunks common to all transforms; overrides handle their own id and pass the rest down
// to here. An id not known here counts as success and changes nothing.
bool XForm::ReadChunk(Stream* s, unsigned char id)
{
    switch (id) {
    case CHUNK_POS:
        // &pos.x is used as an array, which needs x, y and z to lie side by side as plain floats.
        return ReadFiniteFloats(s, &pos.x, 3);
    case CHUNK_SCALE:
        return ReadFiniteFloats(s, &scale, 1);
    case CHUNK_SUBXFORMS: {
        // Read straight into a transform tree: a record of any other class
        // fails its class check before a chunk of it is read, and the tree
        // refuses nodes that are not transforms.
        XFormTree* tree = new XFormTree(this);
        if (!tree->Read(s)) {
            delete tree;
            return false;
        }
        // The old tree goes only after the new one has been read in full, so a failed read leaves
        // the transform with the tree it had.
        delete subXForms;
        subXForms = tree;
        return true;
    }
    default:
        return true;
    }
}

// Kept apart from WriteChunks so that derived classes can write the common chunks first and add
// their own after them. A transform without a tree writes no tree chunk.
bool XForm::WriteBaseChunks(Stream* s) const
{
    if (!WriteFloatChunk(s, CHUNK_POS, &pos.x, 3) || !WriteFloatChunk(s, CHUNK_SCALE, &scale, 1))
        return false;
    if (subXForms)
        return s->BeginChunk(CHUNK_SUBXFORMS) && subXForms->Write(s) && s->EndChunk();
    return true;
}

bool XForm::WriteChunks(Stream* s) const
{
    return WriteBaseChunks(s);
}

// Sixteen bytes are the three floats of pos and the scale. HPRXForm adds 12 for its angles and
// BoneXForm another 64 for its matrix, so a bone without a tree gives 16 + 12 + 64 = 92.
int XForm::FileSize() const
{
    return 16 + (subXForms ? subXForms->FileSize() : 0);
}

// Compares exact classes and tree shape, not positions, scales or rotations. A transform with an
// empty tree differs from one with no tree at all.
bool XForm::EqualStructure(const XForm* x) const
{
    if (!x || x->GetClassID() != GetClassID())
        return false;
    if (!subXForms && !x->subXForms)
        return true;
    if (!subXForms || !x->subXForms)
        return false;
    return subXForms->EqualStructure(x->subXForms);
}

// Searches the own tree and, through the recursion, the trees owned by its nodes, because deleting
// the outer tree would take those along as well.
bool XForm::OwnsInTree(const Base* b) const
{
    if (!subXForms)
        return false;
    for (unsigned short n = 0; n < subXForms->NumSubNodes(); ++n) {
        const XForm* x = (*subXForms)[n];
        if (x && (x == b || x->OwnsInTree(b)))
            return true;
    }
    return false;
}

bool XForm::CopyThroughTemporary(const Base* b)
{
    // Copying replaces the own tree, which would free a source that lives in
    // it before all of it is read: copy from a clone instead.
    if (!b || !OwnsInTree(b))
        return false;
    // The clone lies outside the own tree, so the inner Copy does not take this detour again. It
    // has to reach the Copy of the full class, because each caller returns at once when this
    // function gives true.
    std::unique_ptr<Base> source(b->Clone());
    if (source)
        Copy(source.get());
    // True even if no clone could be made: nothing is copied then, and the caller must not go on
    // with the plain copy.
    return true;
}

void XForm::Copy(const Base* b)
{
    const XForm* x = dynamic_cast<const XForm*>(b);
    if (!x || x == this || CopyThroughTemporary(b))
        return;
    XFormTree* tree = x->subXForms ? static_cast<XFormTree*>(x->subXForms->Clone()) : nullptr;
    delete subXForms;
    subXForms = tree;
    // XFormTree::Clone makes a tree without a root, so the new owner has to be set here.
    if (subXForms)
        subXForms->SetRoot(this);
    pos = x->pos;
    scale = x->scale;
    rot = x->rot;
    // Taking x's parent must not hang this transform below itself.
    parent = nullptr;
    SetParent(x->parent);
    anim = nullptr;
}

unsigned short XForm::NumSubXForms() const
{
    return subXForms ? subXForms->NumSubNodes() : 0;
}

XFormTree* XForm::GetSubXForms()
{
    return subXForms;
}

const XFormTree* XForm::GetSubXForms() const
{
    return subXForms;
}

// Takes ownership of t and deletes the tree held before; null just drops it. Passing the current
// tree has to return early, or it would be deleted while still in use.
void XForm::SetSubXForms(XFormTree* t)
{
    if (t == subXForms)
        return;
    delete subXForms;
    subXForms = t;
    if (subXForms)
        subXForms->SetRoot(this);
}

void XForm::MultMatrix()
{
    ProfileScope zone(PROFILE_ENGINE, "Vexo/XForm", __LINE__, "XForm::MultMatrix");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    // While animating, the pose is drawn inside the saved placement: a point p ends up at savedPos
    // + savedScale * (pos + scale * p). Along x, with savedPos 10, savedScale 2, pos 3, scale 1
    // and p 1, that is 10 + 2 * 4 = 18.
    if (anim) {
        rs->Translate(savedPos);
        if (savedScale != 1.0f)
            rs->ScaleUniform(savedScale);
    }
    rs->Translate(pos);
    if (scale != 1.0f)
        rs->ScaleUniform(scale);
}

// Undoes the steps of MultMatrix in reverse order: own scale, own position, saved scale, saved
// position. A scale of 0 has no inverse and is skipped instead of dividing by it.
void XForm::MultInverseMatrix()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    if (scale != 1.0f && scale != 0.0f)
        rs->ScaleUniform(1.0f / scale);
    rs->Translate(-pos);
    if (anim) {
        if (savedScale != 1.0f && savedScale != 0.0f)
            rs->ScaleUniform(1.0f / savedScale);
        rs->Translate(-savedPos);
    }
}

// Parents go first, so the own transform is applied inside theirs. There is one push for each link
// of the chain, so the matching Pop must run before any parent link in it changes, or the counts
// differ.
void XForm::Push()
{
    if (parent)
        parent->Push();
    if (RenderSystem::instance)
        RenderSystem::instance->PushXForm(this);
}

// Goes outwards, own inverse first and then the parents', because undoing a chain reverses the
// order of Push. Pair it with PopInv.
void XForm::PushInv()
{
    if (RenderSystem::instance)
        RenderSystem::instance->PushXFormInv(this);
    if (parent)
        parent->PushInv();
}

void XForm::Pop()
{
    if (RenderSystem::instance)
        RenderSystem::instance->PopXForm();
    if (parent)
        parent->Pop();
}

void XForm::PopInv()
{
    if (parent)
        parent->PopInv();
    if (RenderSystem::instance)
        RenderSystem::instance->PopXForm();
}

XForm* XForm::GetParent() const
{
    return parent;
}

// Refuses p when it is this transform or lies below it, and then keeps the old parent; a cycle
// would make walks such as Push and TransformToWorld run forever. Null detaches. The parent is not
// owned.
bool XForm::SetParent(XForm* p)
{
    // The chain above p is free of cycles (every link was checked here), so
    // this walk ends.
    for (const XForm* a = p; a; a = a->parent)
        if (a == this)
            return false;
    parent = p;
    return true;
}

void XForm::SetX(float x)
{
    pos.x = x;
}

void XForm::SetY(float y)
{
    pos.y = y;
}

void XForm::SetZ(float z)
{
    pos.z = z;
}

void XForm::SetPos(const Point3Vexo& p)
{
    pos = p;
}

void XForm::SetPos(float x, float y, float z)
{
    pos.Set(x, y, z);
}

Point3Vexo XForm::GetPos() const
{
    return anim ? pos + savedPos : pos;
}

void XForm::AddPos(const Point3Vexo& v)
{
    pos += v;
}

float XForm::GetScale() const
{
    return scale;
}

void XForm::SetScale(float s)
{
    scale = s;
}

const Matrix& XForm::GetRotMatrix() const
{
    return rot;
}

const Point3Vexo& XForm::GetFrontDir() const
{
    return *front;
}

const Point3Vexo& XForm::GetRightDir() const
{
    return *right;
}

const Point3Vexo& XForm::GetUpDir() const
{
    return *up;
}

// The scale is left as it is, which is why StartAnim resets it separately.
void XForm::SetIdent()
{
    pos = Point3Vexo();
    rot.SetIdentity();
}

// Takes over position and scale only; the own tree, parent and animation stay, unlike with Copy.
// Derived versions add the rotation when x is of a matching class.
void XForm::Set(const XForm* x)
{
    if (!x)
        return;
    SetPos(x->GetPos());
    scale = x->scale;
}

const Animation* XForm::GetAnim() const
{
    return anim;
}

bool XForm::HasAnim() const
{
    return anim != nullptr;
}

void XForm::ForwardBack(float d)
{
    pos += *front * d;
}

void XForm::UpDown(float d)
{
    pos += *up * d;
}

// Subtracts because the row points to the right: with right = (1, 0, 0) and d = 2, pos.x drops by
// 2.
void XForm::LeftRight(float d)
{
    pos -= *right * d;
}

// v is given along the own axes: x to the right, y to the front, z up. The scale does not lengthen
// the step.
void XForm::Move(Point3Vexo v)
{
    SetPos(pos + *right * v.x + *front * v.y + *up * v.z);
}

void XForm::StartAnim(const Animation* a, float speed, bool loop)
{
    if (!a)
        return;
    // A transform that is already animating keeps the placement it had before
    // its first animation; its current pose is relative to that placement.
    bool wasAnimating = anim != nullptr;
    anim = a;
    animTime = 0.0f;
    animSpeed = speed;
    animLoop = loop;
    animLength = a->Length();
    if (!wasAnimating) {
        // Has to happen before the lines below, which overwrite scale with 1 and clear pos.
        savedPos = pos;
        savedScale = scale;
    }
    // The saved placement carries the scale; keeping it in `scale` as well
    // would draw the animation, and bake its end, with the scale squared.
    scale = 1.0f;
    SetIdent();
}

bool XForm::UpdateAnim(float dt)
{
    if (!anim)
        return false;
    animTime += dt * animSpeed;
    // A negative speed (or a broken time) stops at the start instead of
    // asking for a pose before the first key.
    if (!(animTime >= 0.0f))
        animTime = 0.0f;
    // A looping animation restarts at exactly 0 and drops the overshoot: with length 2, time 1.9
    // and a step of 0.3 it goes on at 0, not at 0.2.
    if (animTime > animLength) {
        if (animLoop) {
            animTime = 0.0f;
        } else {
            // GetPos adds savedPos while anim is set, so anim is cleared as EndAnim merges
            // savedPos into pos; otherwise it would count twice. What gets merged is the pose from
            // the last GetState call.
            anim = nullptr;
            EndAnim();
            return false;
        }
    }
    anim->GetState(animTime, this);
    return true;
}

void XForm::EndAnim()
{
    // The pose was drawn inside the saved placement (a translation and a
    // uniform scale), so composing the two moves and scales the pose and
    // keeps its rotation: the transform stays where it was last drawn.
    pos = savedPos + pos * savedScale;
    // With savedPos.x 10, savedScale 2, pos.x 3 and scale 1.5, the result is pos.x = 10 + 3 * 2 =
    // 16 and scale = 3.
    scale *= savedScale;
}

// A channel is set only when both keys carry it; the others keep their present value. The weights
// are used as given and should add up to 1: 0.25 and 0.75 between 0 and 8 give 6.
void XForm::InterpKeysAbs(float w1, float w2, const XFormKey& k1, const XFormKey& k2)
{
    unsigned both = k1.flags & k2.flags;
    if (both & XFormKey::KEY_POS_X)
        pos.x = w1 * k1.pos.x + w2 * k2.pos.x;
    if (both & XFormKey::KEY_POS_Y)
        pos.y = w1 * k1.pos.y + w2 * k2.pos.y;
    if (both & XFormKey::KEY_POS_Z)
        pos.z = w1 * k1.pos.z + w2 * k2.pos.z;
    if (both & XFormKey::KEY_SCALE)
        scale = w1 * k1.scale + w2 * k2.scale;
}

void XForm::Render(unsigned short node, unsigned short highlight)
{
    XForm* x = this;
    unsigned short count = NumSubXForms();
    if (node != XFORM_NODE_SELF) {
        // The range test also covers a transform without a tree: count is 0 then, so subXForms is
        // not touched.
        if (node >= count || !(*subXForms)[node])
            return;
        x = (*subXForms)[node];
    }
    x->Push();
    DrawCoordAxes(node == highlight ? 15.0f : 10.0f, 0.0f, 0.0f);
    // The recursion stays on this object and passes node ids of its tree, so trees owned by the
    // nodes themselves are not drawn. The child loop ends at the first id not below count, which
    // must include the id that stands for no child or sibling.
    if (node == XFORM_NODE_SELF) {
        for (unsigned short n = 0; n < count; ++n)
            if (subXForms->GetParent(n) == Tree::kRootID)
                Render(n, highlight);
    } else {
        // The tree's links were checked for range and cycles when it was
        // read, and AddNode only makes sound links.
        for (unsigned short c = subXForms->GetChild(node); c < count; c = subXForms->GetSibling(c))
            Render(c, highlight);
    }
    x->Pop();
}

// Rotates, then scales, then moves. With no rotation, scale 2 and pos.x 1, p.x = 3 becomes 3 * 2 +
// 1 = 7.
Point3Vexo XForm::Transform(const Point3Vexo& p) const
{
    return RotTimes(rot, p) * scale + pos;
}

// Each step lifts q from one parent space to the next, so the walk must go from the nearest parent
// outwards.
Point3Vexo XForm::TransformToWorld(const Point3Vexo& p) const
{
    Point3Vexo q = Transform(p);
    for (const XForm* a = parent; a; a = a->parent)
        q = a->Transform(q);
    return q;
}

// Starts from pos because the own rotation and scale leave the own origin in place; the result is
// what TransformToWorld gives for (0, 0, 0).
Point3Vexo XForm::GetWorldOrigin() const
{
    Point3Vexo q = pos;
    for (const XForm* a = parent; a; a = a->parent)
        q = a->Transform(q);
    return q;
}

// Leaves pos out, so directions and offsets turn and stretch but do not move.
Point3Vexo XForm::VectorTransform(const Point3Vexo& v) const
{
    return RotTimes(rot, v) * scale;
}

Point3Vexo XForm::VectorTransformToWorld(const Point3Vexo& v) const
{
    Point3Vexo q = VectorTransform(v);
    for (const XForm* a = parent; a; a = a->parent)
        q = a->VectorTransform(q);
    return q;
}

// Reverses Transform step by step: with scale 2 and pos.x 1, 7 goes back to (7 - 1) / 2 = 3. The
// transposed product is the inverse only while the rows are unit vectors at right angles. For
// scale 0 the division is left out, so the result stays finite.
Point3Vexo XForm::InverseTransform(const Point3Vexo& p) const
{
    Point3Vexo q = TransposedTimes(rot, p - pos);
    return scale != 0.0f ? q / scale : q;
}

Point3Vexo XForm::InverseVectorTransform(const Point3Vexo& v) const
{
    Point3Vexo q = TransposedTimes(rot, v);
    return scale != 0.0f ? q / scale : q;
}

Point3Vexo XForm::InverseTransformFromWorld(const Point3Vexo& p) const
{
    return InverseTransform(parent ? parent->InverseTransform(p) : p);
}

// ---------------------------------------------------------------------------
// HPRXForm

HPRXForm::HPRXForm() : HPRXForm(0.0f, 0.0f, 0.0f) {}

HPRXForm::HPRXForm(float x, float y, float z, float ax, float ay, float az) : XForm(x, y, z)
{
    SetRot(ax, ay, az);
}

ClassID HPRXForm::GetClassID() const
{
    return ID_HPRXFORM;
}

bool HPRXForm::IsA(ClassID id) const
{
    return id == ID_HPRXFORM || XForm::IsA(id);
}

Base* HPRXForm::Clone() const
{
    HPRXForm* x = new HPRXForm;
    x->Copy(this);
    return x;
}

bool HPRXForm::ReadChunk(Stream* s, unsigned char id)
{
    if (id != CHUNK_ROT)
        return XForm::ReadChunk(s, id);
    bool ok = ReadFiniteFloats(s, &angles.x, 3);
    // Also after a short read, so the matrix and caches match the angles.
    SetRot(angles);
    return ok;
}

bool HPRXForm::WriteChunks(Stream* s) const
{
    return WriteBaseChunks(s) && WriteFloatChunk(s, CHUNK_ROT, &angles.x, 3);
}

int HPRXForm::FileSize() const
{
    return XForm::FileSize() + 12;
}

void HPRXForm::Copy(const Base* b)
{
    // Must come before XForm::Copy. That would take the same detour itself and free b together
    // with the old tree, and the cast of b below would then read a deleted object.
    if (CopyThroughTemporary(b))
        return;
    XForm::Copy(b);
    const HPRXForm* x = dynamic_cast<const HPRXForm*>(b);
    if (!x || x == this)
        return;
    // XForm::Copy has already brought the matrix, so the angles and their cached values are taken
    // over as they are, without computing them again.
    angles = x->angles;
    cosX = x->cosX;
    cosY = x->cosY;
    cosZ = x->cosZ;
    sinX = x->sinX;
    sinY = x->sinY;
    sinZ = x->sinZ;
}

void HPRXForm::MultMatrix()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    if (anim)
        rs->MultMatrix(savedMatrix);
    rs->Translate(pos);
    rs->MultMatrix(rot);
    if (scale != 1.0f)
        rs->ScaleUniform(scale);
}

void HPRXForm::MultInverseMatrix()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    if (scale != 1.0f && scale != 0.0f)
        rs->ScaleUniform(1.0f / scale);
    Matrix inv = rot;
    inv.RotInvert();
    rs->MultMatrix(inv);
    rs->Translate(-pos);
}

// The caches are set along with the matrix because TurnAngle refreshes one pair and rebuilds rot
// from all three; stale values would bring the old rotation back.
void HPRXForm::SetIdent()
{
    XForm::SetIdent();
    angles = Point3Vexo();
    cosX = cosY = cosZ = 1.0f;
    sinX = sinY = sinZ = 0.0f;
}

// A source without angles leaves the rotation of this transform unchanged.
void HPRXForm::Set(const XForm* x)
{
    XForm::Set(x);
    if (const HPRXForm* h = dynamic_cast<const HPRXForm*>(x))
        SetRot(h->GetRot());
}

void HPRXForm::StartAnim(const Animation* a, float speed, bool loop)
{
    if (!a)
        return;
    XForm::StartAnim(a, speed, loop);
    // Folds the saved scale and position into one matrix for MultMatrix. XForm::StartAnim has to
    // run first, since it fills savedScale and savedPos.
    savedMatrix.SetIdentity();
    savedMatrix[0] = savedMatrix[5] = savedMatrix[10] = savedScale;
    savedMatrix.SetTranslation(savedPos);
}

void HPRXForm::InterpKeysAbs(float w1, float w2, const XFormKey& k1, const XFormKey& k2)
{
    // With no channel in either key there is nothing to blend, and the sines and cosines in SetRot
    // are spared.
    if (!k1.flags && !k2.flags)
        return;
    XForm::InterpKeysAbs(w1, w2, k1, k2);
    unsigned both = k1.flags & k2.flags;
    Point3Vexo a = angles;
    for (int i = 0; i < 3; ++i) {
        if (!(both & (XFormKey::KEY_ANGLE_X << i)))
            continue;
        // Blend along the shorter way round.
        float from = k1.angles[i];
        // From 170 to -170 the gap is 340, so to becomes 190. Weights of 0.25 and 0.75 then give
        // 185, which SetRot wraps to -175. The short way of 20 degrees is taken instead of the
        // long one.
        float to = k2.angles[i];
        if (from < to && to - from > 180.0f)
            to -= 360.0f;
        else if (from >= to && from - to > 180.0f)
            to += 360.0f;
        a[i] = w1 * from + w2 * to;
    }
    SetRot(a);
}

const Point3Vexo& HPRXForm::GetRot() const
{
    return angles;
}

// Brings an angle into -180 to 180 with both ends allowed, and turns NaN or infinity into 0. fmod
// keeps the sign, so one correction is enough: 725 gives 5, 540 gives 180 and -190 gives 170.
float HPRXForm::WrapAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    if (a >= -180.0f && a <= 180.0f)
        return a;
    a = std::fmod(a, 360.0f);
    if (a > 180.0f)
        a -= 360.0f;
    else if (a < -180.0f)
        a += 360.0f;
    return a;
}

// The components are passed on by value, so a may be the own angles, as in ReadChunk.
void HPRXForm::SetRot(const Point3Vexo& a)
{
    SetRot(a.x, a.y, a.z);
}

// Sets pitch (ax), roll (ay) and heading (az) in degrees. Angles, caches and matrix change
// together here, so GetRot returns the wrapped values, not always the ones passed in.
void HPRXForm::SetRot(float ax, float ay, float az)
{
    angles.Set(WrapAngle(ax), WrapAngle(ay), WrapAngle(az));
    cosX = std::cos(angles.x * degToRad);
    sinX = std::sin(angles.x * degToRad);
    cosY = std::cos(angles.y * degToRad);
    sinY = std::sin(angles.y * degToRad);
    cosZ = std::cos(angles.z * degToRad);
    sinZ = std::sin(angles.z * degToRad);
    UpdateRotFromCache();
}

// Builds the right, front and up rows from the cached values; GetAngles reads the same elements
// back, so the two must change together. For heading 90 alone, cz is 0 and sz is 1: right becomes
// (0, 1, 0) and front (-1, 0, 0), a turn to the left. A positive pitch raises front, since rot[6]
// is its sine.
void HPRXForm::UpdateRotFromCache()
{
    const float cx = cosX, sx = sinX, cy = cosY, sy = sinY, cz = cosZ, sz = sinZ;
    rot[0] = cz * cy - sz * sy * sx;
    rot[1] = sz * cy + cz * sy * sx;
    rot[2] = -sy * cx;
    rot[4] = -sz * cx;
    rot[5] = cz * cx;
    rot[6] = sx;
    rot[8] = sy * cz + sz * sx * cy;
    rot[9] = sz * sy - cz * sx * cy;
    rot[10] = cy * cx;
}

// d is stored as given and should be a unit vector, because GetAngles reads its z as the sine of
// the pitch. Right is kept horizontal, so there is no roll: d = (0, 1, 0) gives right (1, 0, 0)
// and up (0, 0, 1). A vertical d has no horizontal part to divide by and takes +x as right.
void HPRXForm::SetDir(const Point3Vexo& d)
{
    FrontRow() = d;
    if (d.x == 0.0f && d.y == 0.0f) {
        RightRow() = Point3Vexo(1.0f, 0.0f, 0.0f);
    } else {
        Point3Vexo r(d.y, -d.x, 0.0f);
        RightRow() = r / r.Length();
    }
    UpRow() = CrossProd(*right, *front);
    GetAngles();
}

// Adds to the three angles one by one, which is not the same as applying a second rotation after
// the first.
void HPRXForm::Rotate(const Point3Vexo& v)
{
    SetRot(angles + v);
}

// Turns one angle by d degrees and refreshes its cached cosine and sine;
// turns below a thousandth of a degree are ignored.
void HPRXForm::TurnAngle(float& angle, float& cosine, float& sine, float d)
{
    // Skipped turns are not collected, so many tiny steps never add up to a turn.
    if (std::fabs(d) < 0.001f)
        return;
    angle = WrapAngle(angle + d);
    cosine = std::cos(angle * degToRad);
    sine = std::sin(angle * degToRad);
    UpdateRotFromCache();
}

void HPRXForm::RotLeftRight(float d)
{
    TurnAngle(angles.z, cosZ, sinZ, d);
}

void HPRXForm::LookUpDown(float d)
{
    TurnAngle(angles.x, cosX, sinX, d);
}

void HPRXForm::RollRightLeft(float d)
{
    TurnAngle(angles.y, cosY, sinY, d);
}

// Multiplies a turn about z into the matrix, where RotLeftRight adds to the heading angle. The
// product can change all three angles, so they are read back from the matrix.
void HPRXForm::RotLeftRightLocal(float d)
{
    if (std::fabs(d) < 0.001f)
        return;
    float c = std::cos(d * degToRad), s = std::sin(d * degToRad);
    // Only the elements of the turn are set; the rest must already be those of an identity matrix.
    Matrix m;
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    rot.Multiply(m);
    GetAngles();
}

// Works like RotLeftRightLocal, with the turn about x.
void HPRXForm::LookUpDownLocal(float d)
{
    if (std::fabs(d) < 0.001f)
        return;
    float c = std::cos(d * degToRad), s = std::sin(d * degToRad);
    Matrix m;
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    rot.Multiply(m);
    GetAngles();
}

// Replaces the rotation and its angles only; pos and scale stay.
void HPRXForm::GetFromStack()
{
    if (!RenderSystem::instance)
        return;
    RenderSystem::instance->GetMatrixFromStack(rot);
    GetAngles();
}

// Reverses UpdateRotFromCache: rot[6] is the sine of the pitch, and the other elements used here
// hold the cosine of the pitch as a factor that is divided out. rot itself is not changed, so it
// should be a pure rotation, or the angles will not reproduce it.
void HPRXForm::GetAngles()
{
    // Clamped: rounding can push a unit matrix's elements just past 1.
    float sx = Clamp1(rot[6]);
    // asin yields only -90 to 90, so the same rotation can come back as other angles: a pitch of
    // 120 set alone returns as pitch 60 with roll and heading each turned by half a circle.
    float pitch = std::asin(sx) * radToDeg;
    float cx = std::cos(pitch * degToRad);
    float cy, sy, cz, sz, roll, heading;
    // Below this limit the divisions by cx in the other branch would blow up.
    if (cx < 1e-6f) {
        // Straight up or down: roll and heading turn about the same axis, so
        // all of it is taken as heading (with roll 0, m0 = cos h, m1 = sin h).
        roll = 0.0f;
        cy = 1.0f;
        sy = 0.0f;
        // For pitch 90, roll 20 and heading 30, the elements are the cosine and sine of 50, so the
        // result is heading 50 with roll 0.
        heading = std::atan2(rot[1], rot[0]) * radToDeg;
        cz = std::cos(heading * degToRad);
        sz = std::sin(heading * degToRad);
    } else {
        cy = Clamp1(rot[10] / cx);
        sy = Clamp1(-rot[2] / cx);
        cz = Clamp1(rot[5] / cx);
        sz = Clamp1(-rot[4] / cx);
        // The angle whose cosine is cy and whose sine has the sign of sy;
        // atan2 of the pair keeps full precision near 0 and 180 degrees,
        // where acos of the cosine alone loses it.
        roll = std::atan2(sy, cy) * radToDeg;
        heading = std::atan2(sz, cz) * radToDeg;
    }
    angles.Set(pitch, roll, heading);
    cosX = cx;
    sinX = sx;
    cosY = cy;
    sinY = sy;
    cosZ = cz;
    sinZ = sz;
}

// ---------------------------------------------------------------------------
// QuatXForm

QuatXForm::QuatXForm() = default;

QuatXForm::QuatXForm(const QuatVexo& q) : quat(q) {}

ClassID QuatXForm::GetClassID() const
{
    return ID_QUATXFORM;
}

bool QuatXForm::IsA(ClassID id) const
{
    return id == ID_QUATXFORM || XForm::IsA(id);
}

Base* QuatXForm::Clone() const
{
    QuatXForm* x = new QuatXForm;
    x->Copy(this);
    return x;
}

bool QuatXForm::ReadChunk(Stream* s, unsigned char id)
{
    if (id != CHUNK_ROT)
        return XForm::ReadChunk(s, id);
    // Reads four floats in a row starting at quat.x. They are checked for being finite, but not
    // brought to unit length.
    return ReadFiniteFloats(s, &quat.x, 4);
}

bool QuatXForm::WriteChunks(Stream* s) const
{
    return WriteBaseChunks(s) && WriteFloatChunk(s, CHUNK_ROT, &quat.x, 4);
}

int QuatXForm::FileSize() const
{
    return XForm::FileSize() + 16;
}

void QuatXForm::Copy(const Base* b)
{
    // Comes first for the same reason as in HPRXForm::Copy: b may be freed during the detour and
    // must not be read afterwards.
    if (CopyThroughTemporary(b))
        return;
    XForm::Copy(b);
    if (const QuatXForm* x = dynamic_cast<const QuatXForm*>(b))
        quat = x->quat;
}

void QuatXForm::MultMatrix()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    if (anim) {
        rs->Translate(savedPos);
        if (savedScale != 1.0f)
            rs->ScaleUniform(savedScale);
    }
    rs->Translate(pos);
    float degrees;
    Point3Vexo axis;
    if (QuatToRotation(quat, degrees, axis))
        rs->Rotate(axis, degrees);
    if (scale != 1.0f)
        rs->ScaleUniform(scale);
}

void QuatXForm::MultInverseMatrix()
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs)
        return;
    if (scale != 1.0f && scale != 0.0f)
        rs->ScaleUniform(1.0f / scale);
    float degrees;
    Point3Vexo axis;
    // The inverse quaternion gives the opposite turn. It goes between scale and position because
    // MultMatrix applies position, rotation and scale in that order.
    if (QuatToRotation(quat.Inverse(), degrees, axis))
        rs->Rotate(axis, degrees);
    rs->Translate(-pos);
}

void QuatXForm::SetIdent()
{
    XForm::SetIdent();
    quat = QuatVexo();
}

void QuatXForm::Set(const XForm* x)
{
    XForm::Set(x);
    if (const QuatXForm* q = dynamic_cast<const QuatXForm*>(x))
        SetRot(q->GetRot());
}

const QuatVexo& QuatXForm::GetRot() const
{
    return quat;
}

void QuatXForm::SetRot(QuatVexo q)
{
    quat = q;
}

// ---------------------------------------------------------------------------
// BoneXForm

BoneXForm::BoneXForm() = default;

BoneXForm::BoneXForm(float x, float y, float z) : HPRXForm(x, y, z) {}

BoneXForm::BoneXForm(float x, float y, float z, float ax, float ay, float az) : HPRXForm(x, y, z, ax, ay, az)
{
}

ClassID BoneXForm::GetClassID() const
{
    return ID_BONEXFORM;
}

bool BoneXForm::IsA(ClassID id) const
{
    return id == ID_BONEXFORM || HPRXForm::IsA(id);
}

Base* BoneXForm::Clone() const
{
    BoneXForm* x = new BoneXForm;
    x->Copy(this);
    return x;
}

bool BoneXForm::ReadChunk(Stream* s, unsigned char id)
{
    if (id != CHUNK_OFFSET_TM)
        return HPRXForm::ReadChunk(s, id);
    // offsetTM is the only matrix stored for a bone; applyTM is computed by UpdateApplyTMs.
    return ReadFiniteFloats(s, offsetTM.m, 16);
}

bool BoneXForm::WriteChunks(Stream* s) const
{
    return HPRXForm::WriteChunks(s) && WriteFloatChunk(s, CHUNK_OFFSET_TM, offsetTM.m, 16);
}

int BoneXForm::FileSize() const
{
    return HPRXForm::FileSize() + 64;
}

void BoneXForm::Copy(const Base* b)
{
    if (CopyThroughTemporary(b))
        return;
    HPRXForm::Copy(b);
    if (const BoneXForm* x = dynamic_cast<const BoneXForm*>(b)) {
        offsetTM = x->offsetTM;
        applyTM = x->applyTM;
    }
}

// Fills applyTM of the bones in the own tree in two passes: the walk stores the stack matrix at
// each bone, then each one is multiplied by that bone's offsetTM. As the walk overwrites applyTM,
// repeated calls do not pile up offsets. Without a render system or nodes the old matrices stay.
void BoneXForm::UpdateApplyTMs()
{
    RenderSystem* rs = RenderSystem::instance;
    unsigned short count = NumSubXForms();
    if (!rs || count == 0)
        return;
    rs->PushXForm(nullptr);
    for (unsigned short n = 0; n < count; ++n)
        if (subXForms->GetParent(n) == Tree::kRootID)
            UpdateApplyTM(n);
    rs->PopXForm();
    // n is an int so that the countdown can fall below 0 and end the loop; an unsigned short would
    // wrap to 65535.
    for (int n = count - 1; n >= 0; --n)
        if (BoneXForm* b = dynamic_cast<BoneXForm*>((*subXForms)[static_cast<unsigned short>(n)]))
            b->applyTM.Multiply(b->offsetTM);
}

void BoneXForm::UpdateApplyTM(unsigned short node)
{
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || node >= NumSubXForms())
        return;
    XForm* x = (*subXForms)[node];
    if (!x)
        return;
    // The node stays pushed while its children are visited, so each child's matrix includes those
    // of the nodes above it. Nodes that are not bones take part in this too, but store nothing.
    x->Push();
    if (BoneXForm* b = dynamic_cast<BoneXForm*>(x))
        rs->GetMatrixFromStack(b->applyTM);
    unsigned short count = NumSubXForms();
    for (unsigned short c = subXForms->GetChild(node); c < count; c = subXForms->GetSibling(c))
        UpdateApplyTM(c);
    x->Pop();
}

// ---------------------------------------------------------------------------
// Billboards

BillboardXForm::BillboardXForm() = default;

BillboardXForm::BillboardXForm(const XForm* l, float x, float y, float z) : HPRXForm(x, y, z), lookat(l) {}

ClassID BillboardXForm::GetClassID() const
{
    return ID_BILLBOARDXFORM;
}

bool BillboardXForm::IsA(ClassID id) const
{
    return id == ID_BILLBOARDXFORM || HPRXForm::IsA(id);
}

Base* BillboardXForm::Clone() const
{
    BillboardXForm* x = new BillboardXForm;
    x->Copy(this);
    return x;
}

void BillboardXForm::Copy(const Base* b)
{
    if (CopyThroughTemporary(b))
        return;
    // The angles come along too, so a copy writes the same record.
    HPRXForm::Copy(b);
    if (const BillboardXForm* x = dynamic_cast<const BillboardXForm*>(b))
        lookat = x->lookat;
}

// The rotation is refreshed at each draw, just before it is used. Update has to reach the override
// of the derived class, as that is where the kinds of billboard differ.
void BillboardXForm::MultMatrix()
{
    Update();
    HPRXForm::MultMatrix();
}

// Writes only rot, so the angles no longer describe the drawn rotation. Without a lookat the last
// matrix stays in use.
void BillboardXForm::Update()
{
    if (!lookat)
        return;
    // lookat's rotation in world space, then brought into this transform's
    // parent space.
    Matrix r = lookat->GetRotMatrix();
    for (const XForm* p = lookat->GetParent(); p; p = p->GetParent())
        r.PreMultiply(p->GetRotMatrix());
    for (const XForm* q = parent; q; q = q->GetParent()) {
        Matrix inv = q->GetRotMatrix();
        inv.RotInvert();
        r.PreMultiply(inv);
    }
    rot = r;
}

const XForm* BillboardXForm::GetLookat() const
{
    return lookat;
}

void BillboardXForm::SetLookat(const XForm* l)
{
    lookat = l;
}

LineBillboardXForm::LineBillboardXForm() = default;

LineBillboardXForm::LineBillboardXForm(const XForm* l, float x, float y, float z) : BillboardXForm(l, x, y, z)
{
}

ClassID LineBillboardXForm::GetClassID() const
{
    return ID_LINEBILLBOARDXFORM;
}

bool LineBillboardXForm::IsA(ClassID id) const
{
    return id == ID_LINEBILLBOARDXFORM || BillboardXForm::IsA(id);
}

Base* LineBillboardXForm::Clone() const
{
    LineBillboardXForm* x = new LineBillboardXForm;
    x->Copy(this);
    return x;
}

// Sets just the front row, the line's fixed axis; Update works out the right and up rows from it.
void LineBillboardXForm::SetDir(const Point3Vexo& d)
{
    FrontRow() = d;
}

// Keeps front and turns about it until up faces the eye. With front (0, 1, 0), the own position at
// the origin and the eye at (0, 0, 5), the cross product is (5, 0, 0), so right is (1, 0, 0) and
// up (0, 0, 1).
void LineBillboardXForm::Update()
{
    if (!lookat)
        return;
    Point3Vexo eye = lookat->GetPos();
    for (const XForm* p = lookat->GetParent(); p; p = p->GetParent())
        eye = p->Transform(eye);
    Point3Vexo r = CrossProd(*front, eye - GetPos());
    float len = r.Length();
    // An eye lying on the line gives a zero product and no direction to turn to, so +x is used
    // instead of dividing by 0.
    RightRow() = len > 0.0f ? r / len : Point3Vexo(1.0f, 0.0f, 0.0f);
    UpRow() = CrossProd(*right, *front);
}

LookatXForm::LookatXForm() = default;

LookatXForm::LookatXForm(const XForm* l, float x, float y, float z) : BillboardXForm(l, x, y, z) {}

ClassID LookatXForm::GetClassID() const
{
    return ID_LOOKATXFORM;
}

bool LookatXForm::IsA(ClassID id) const
{
    return id == ID_LOOKATXFORM || BillboardXForm::IsA(id);
}

Base* LookatXForm::Clone() const
{
    LookatXForm* x = new LookatXForm;
    x->Copy(this);
    return x;
}

void LookatXForm::Update()
{
    // Without a lookat the target is the origin. If the target coincides with pos, front falls
    // back to +x.
    Point3Vexo d = (lookat ? lookat->GetPos() : Point3Vexo()) - pos;
    float len = d.Length();
    Point3Vexo f = len > 0.0f ? d / len : Point3Vexo(1.0f, 0.0f, 0.0f);
    Point3Vexo r(1.0f, 0.0f, 0.0f);
    // For a nearly vertical view the horizontal part is too short to give a stable direction, so
    // right keeps its default of +x.
    if (std::fabs(f.x) + std::fabs(f.y) >= 0.001f) {
        // The horizontal right vector that SetDir uses, so up points to +z
        // for a target straight ahead.
        r = Point3Vexo(f.y, -f.x, 0.0f);
        r /= r.Length();
    }
    Point3Vexo u = CrossProd(r, f);
    if (std::fabs(angles.y) > 0.001f) {
        // The own roll, turning the up row towards +x for a positive angle as
        // SetRot does.
        Point3Vexo rolledRight = r * cosY - u * sinY;
        Point3Vexo rolledUp = u * cosY + r * sinY;
        r = rolledRight;
        u = rolledUp;
    }
    FrontRow() = f;
    RightRow() = r;
    UpRow() = u;
}

// ---------------------------------------------------------------------------
// XFormTree

XFormTree::XFormTree(XForm* root) : Tree(root)
{
    // Sets the class that nodes of this tree must have; reading relies on it to refuse other
    // objects.
    SetNodeClass(ID_XFORM);
}

// Copying the node list keeps ids and links, but its entries still point to the source's objects,
// so each is replaced by a clone. The new tree has no root until its owner calls SetRoot.
Base* XFormTree::Clone() const
{
    XFormTree* t = new XFormTree(nullptr);
    t->nodes = nodes;
    for (TreeNode& n : t->nodes)
        if (n.object)
            n.object = dynamic_cast<Saveable*>(n.object->Clone());
    return t;
}

bool XFormTree::Read(Stream* s)
{
    if (!Tree::Read(s))
        return false;
    // Every node of a transform tree is walked as a transform.
    for (const TreeNode& n : nodes) {
        // Tree::Read can succeed with a node that has no object. UpdateApplyTM and OwnsInTree test
        // for that, but Render does not, so such a tree is emptied and refused.
        if (!n.object) {
            FreeAll();
            return false;
        }
    }
    return true;
}

// Gives null for a node without an object, so callers that cannot rule this out have to test the
// result.
XForm* XFormTree::operator[](unsigned short id) const
{
    return dynamic_cast<XForm*>(Tree::operator[](id));
}

XForm* XFormTree::GetRoot() const
{
    return dynamic_cast<XForm*>(Tree::GetRoot());
}

// ---------------------------------------------------------------------------
// Registration with the class list when the library is loaded.

namespace {

// The constant exists so that its initializer runs the registration during static initialization.
// The count is taken from the table, so adding a class needs only another row.
const bool xformClassesRegistered = [] {
    const ClassReg table[] = {
        ClassRegOf<XForm>(ID_XFORM, "XForm", "Vexo"),
        ClassRegOf<HPRXForm>(ID_HPRXFORM, "HPRXForm", "Vexo"),
        ClassRegOf<BillboardXForm>(ID_BILLBOARDXFORM, "BillboardXForm", "Vexo"),
        ClassRegOf<LineBillboardXForm>(ID_LINEBILLBOARDXFORM, "LineBillboardXForm", "Vexo"),
        ClassRegOf<BoneXForm>(ID_BONEXFORM, "BoneXForm", "Vexo"),
    };
    return RegisterClasses(table, static_cast<int>(sizeof(table) / sizeof(table[0])));
}();

} // namespace
