#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Saveable.h>
#include <Utils/Tree.h>
#include <Utils/Point.h>
#include <Utils/Matrix.h>
#include <Utils/QuatVexo.h>

class Animation;
class Stream;
class XFormTree;

// Class ids of the transform family ("XFM" and the number in the high byte).
constexpr ClassID XFORM_CLASS_ID(unsigned n)
{
    return MakeClassID("XFM", n);
}
constexpr ClassID ID_XFORM = XFORM_CLASS_ID(0);
constexpr ClassID ID_HPRXFORM = XFORM_CLASS_ID(1);
constexpr ClassID ID_QUATXFORM = XFORM_CLASS_ID(2);
constexpr ClassID ID_BILLBOARDXFORM = XFORM_CLASS_ID(3);
constexpr ClassID ID_LINEBILLBOARDXFORM = XFORM_CLASS_ID(4);
constexpr ClassID ID_BONEXFORM = XFORM_CLASS_ID(5);
constexpr ClassID ID_LOOKATXFORM = XFORM_CLASS_ID(6);

// Node id meaning "the transform itself" in Render and the tree's reserved ids.
constexpr unsigned short XFORM_NODE_SELF = 254;
constexpr unsigned short XFORM_NODE_NONE = 255;

// One key frame: the values the flags select. On a stream it is the flags
// byte followed by exactly the floats whose bits are set, in bit order.
struct VEXO_API XFormKey {
    enum Flags : unsigned char {
        KEY_POS_X = 0x01,
        KEY_POS_Y = 0x02,
        KEY_POS_Z = 0x04,
        KEY_ANGLE_X = 0x08,
        KEY_ANGLE_Y = 0x10,
        KEY_ANGLE_Z = 0x20,
        KEY_SCALE = 0x40,
        KEY_ALL = 0x7F,
    };

    unsigned char flags = 0;
    Point3Vexo pos;
    Point3Vexo angles; // degrees
    float scale = 1.0f;

    // False at the first short transfer; Read also fails on a non-finite value.
    bool Read(Stream* s);
    bool Write(Stream* s) const;
    // Bytes of the stream form: 1 + 4 per selected value.
    int StreamSize() const;
};

// Position, rotation matrix and uniform scale of anything placed in space,
// optionally hung below a parent, owning a tree of sub-transforms and driven
// by an animation.
//
// In `rot`, m0-m2 are the image of the local x axis (right), m4-m6 of local y
// (front) and m8-m10 of local z (up). The base class hands no rotation to the
// renderer; the subclasses keep `rot` in step with their own representation.
class VEXO_API XForm : public Saveable {
public:
    XForm();
    XForm(float x, float y, float z);
    XForm(const XForm& x);
    ~XForm() override;
    XForm& operator=(const XForm& x);

    void FreeAll() override;
    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;

    // Same class and the same sub-transform tree shape.
    virtual bool EqualStructure(const XForm* x) const;
    // b must be a transform. Deep-copies the tree; the copy is never animating.
    virtual void Copy(const Base* b);
    // Node count of the sub-transform tree; 0 without one.
    virtual unsigned short NumSubXForms() const;
    virtual XFormTree* GetSubXForms();
    virtual const XFormTree* GetSubXForms() const;
    // Takes ownership of t (the old tree is deleted) and becomes its root.
    virtual void SetSubXForms(XFormTree* t);

    // Renderer hand-off: multiply the current matrix by this placement or its
    // inverse.
    virtual void MultMatrix();
    virtual void MultInverseMatrix();
    // Push with the whole ancestor chain, outermost first; Pop undoes it.
    virtual void Push();
    virtual void PushInv();
    virtual void Pop();
    virtual void PopInv();

    virtual XForm* GetParent() const;
    // Refuses (false, parent unchanged) a parent that is this transform or has
    // it among its ancestors.
    virtual bool SetParent(XForm* p);

    virtual void SetX(float x);
    virtual void SetY(float y);
    virtual void SetZ(float z);
    virtual void SetPos(const Point3Vexo& p);
    virtual void SetPos(float x, float y, float z);
    // `pos`, plus the saved position while an animation runs.
    virtual Point3Vexo GetPos() const;
    virtual void AddPos(const Point3Vexo& v);
    virtual float GetScale() const;
    virtual void SetScale(float s);
    virtual const Matrix& GetRotMatrix() const;
    virtual const Point3Vexo& GetFrontDir() const;
    virtual const Point3Vexo& GetRightDir() const;
    virtual const Point3Vexo& GetUpDir() const;
    // Position 0 and identity rotation; the scale stays.
    virtual void SetIdent();
    // Position and scale of x (subclasses add their rotation).
    virtual void Set(const XForm* x);
    virtual const Animation* GetAnim() const;
    virtual bool HasAnim() const;

    // Movement along the own axes, in the parent's units.
    virtual void ForwardBack(float d);
    virtual void UpDown(float d);
    // A positive d moves to the left.
    virtual void LeftRight(float d);
    // v in (right, front, up) components.
    virtual void Move(Point3Vexo v);

    // Plays a (not owned, must outlive the playing) from time 0: the current
    // position and scale become the saved placement, the pose starts at the
    // identity with scale 1. Restarting keeps the first saved placement. A null
    // a does nothing.
    virtual void StartAnim(const Animation* a, float speed, bool loop);
    // Advances by dt seconds times the speed and poses; false when there is
    // no animation or the animation has just ended.
    virtual bool UpdateAnim(float dt);
    // Blends two keys: every value selected in both keys becomes
    // w1 * k1 + w2 * k2; the others stay.
    virtual void InterpKeysAbs(float w1, float w2, const XFormKey& k1, const XFormKey& k2);
    // Debug drawing of the axes of this transform (node 254) or of a node of
    // its tree, and of everything below it.
    virtual void Render(unsigned short node, unsigned short highlight);

    // Point and direction transforms; none of them looks at a running
    // animation. R is the rotation block of `rot`, s the scale.
    Point3Vexo Transform(const Point3Vexo& p) const; // R p s + pos
    Point3Vexo operator*(const Point3Vexo& p) const { return Transform(p); }
    Point3Vexo TransformToWorld(const Point3Vexo& p) const;
    Point3Vexo GetWorldOrigin() const;
    Point3Vexo VectorTransform(const Point3Vexo& v) const; // R v s
    Point3Vexo VectorTransformToWorld(const Point3Vexo& v) const;
    // R^T (p - pos) / s; a zero scale is not divided by.
    Point3Vexo InverseTransform(const Point3Vexo& p) const;
    Point3Vexo InverseVectorTransform(const Point3Vexo& v) const;
    // Undoes the parent (only the nearest ancestor), then this transform.
    Point3Vexo InverseTransformFromWorld(const Point3Vexo& p) const;

protected:
    void FreeThis() override;
    // Baking at the end of an animation: the pose is composed with the saved
    // placement.
    virtual void EndAnim();
    // True when b is a transform somewhere in this transform's tree.
    bool OwnsInTree(const Base* b) const;
    // When b lives in this transform's own tree, copies from a clone of b
    // (the tree is replaced while b is read) and answers true; every Copy
    // starts with it.
    bool CopyThroughTemporary(const Base* b);
    // Writes chunks 1, 3 and 4 (the parts every transform has).
    bool WriteBaseChunks(Stream* s) const;
    Point3Vexo& FrontRow() { return *front; }
    Point3Vexo& RightRow() { return *right; }
    Point3Vexo& UpRow() { return *up; }

public:
    Point3Vexo pos;
    float scale = 1.0f;

protected:
    XFormTree* subXForms = nullptr;
    XForm* parent = nullptr;
    Matrix rot;
    // Views of the rows of `rot`: front m4-m6, right m0-m2, up m8-m10.
    Point3Vexo* front;
    Point3Vexo* right;
    Point3Vexo* up;
    const Animation* anim = nullptr;
    float animTime = 0.0f;
    float animSpeed = 1.0f;
    float animLength = 0.0f;
    bool animLoop = false;
    Point3Vexo savedPos;
    float savedScale = 1.0f;
    Matrix savedMatrix;

private:
    void BindRows();
};

// Rotation held as heading, pitch and roll in degrees with cached sines and
// cosines: x = pitch (about local x, LookUpDown), y = roll (about local y,
// RollRightLeft), z = heading (about z, RotLeftRight).
// rot = Rz(heading) Rx(pitch) Ry(roll): roll applies first to points.
class VEXO_API HPRXForm : public XForm {
public:
    HPRXForm();
    HPRXForm(float x, float y, float z, float ax = 0.0f, float ay = 0.0f, float az = 0.0f);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;
    void Copy(const Base* b) override;
    void MultMatrix() override;
    void MultInverseMatrix() override;
    void SetIdent() override;
    void Set(const XForm* x) override;
    void StartAnim(const Animation* a, float speed, bool loop) override;
    void InterpKeysAbs(float w1, float w2, const XFormKey& k1, const XFormKey& k2) override;

    virtual const Point3Vexo& GetRot() const;
    // Wraps each angle into [-180, 180] and rebuilds the matrix and caches.
    virtual void SetRot(const Point3Vexo& a);
    virtual void SetRot(float ax, float ay, float az);
    // Faces along the unit vector d with no roll; d becomes the front row.
    virtual void SetDir(const Point3Vexo& d);
    virtual void Rotate(const Point3Vexo& v);
    // Turns by d degrees (heading, pitch, roll); |d| < 0.001 does nothing.
    virtual void RotLeftRight(float d);
    virtual void LookUpDown(float d);
    virtual void RollRightLeft(float d);
    // Turns by d degrees about the own up or right axis.
    virtual void RotLeftRightLocal(float d);
    virtual void LookUpDownLocal(float d);

    // rot = the renderer's current matrix, then the angles from it.
    void GetFromStack();

    // Brings an angle into [-180, 180] (180 and -180 stay); non-finite gives 0.
    static float WrapAngle(float a);

protected:
    // Derives the angles and caches from the rotation block of `rot`.
    void GetAngles();
    // Recomputes the rotation block from the cached sines and cosines.
    void UpdateRotFromCache();
    // Turns one of the angles by d degrees, keeping its cache in step.
    void TurnAngle(float& angle, float& cosine, float& sine, float d);

    Point3Vexo angles;
    float cosX = 1.0f, cosY = 1.0f, cosZ = 1.0f;
    float sinX = 0.0f, sinY = 0.0f, sinZ = 0.0f;
};

// Rotation held as a quaternion. Only the renderer hand-off and the chunk use
// `quat`; `rot` and the point transforms stay the identity rotation.
class VEXO_API QuatXForm : public XForm {
public:
    QuatXForm();
    explicit QuatXForm(const QuatVexo& q);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;
    void Copy(const Base* b) override;
    void MultMatrix() override;
    void MultInverseMatrix() override;
    void SetIdent() override;
    void Set(const XForm* x) override;

    virtual const QuatVexo& GetRot() const;
    virtual void SetRot(QuatVexo q);

protected:
    QuatVexo quat;
};

// A bone of a skeleton: an offset matrix and the accumulated matrix that
// skinning reads.
class VEXO_API BoneXForm : public HPRXForm {
public:
    BoneXForm();
    BoneXForm(float x, float y, float z);
    BoneXForm(float x, float y, float z, float ax, float ay, float az);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    bool ReadChunk(Stream* s, unsigned char id) override;
    bool WriteChunks(Stream* s) const override;
    int FileSize() const override;
    void Copy(const Base* b) override;

    // Called on the skeleton's root: every bone's applyTM becomes the
    // renderer's current matrix followed by the bone's chain, then times its
    // offsetTM. Needs a tree and a render system; does nothing otherwise.
    void UpdateApplyTMs();
    void UpdateApplyTM(unsigned short node);

    Matrix offsetTM;
    Matrix applyTM;
};

// Faces the transform `lookat` (normally the camera) each time it is drawn:
// rot takes the world rotation of lookat expressed in this transform's parent
// space. The angles are not updated.
class VEXO_API BillboardXForm : public HPRXForm {
public:
    BillboardXForm();
    BillboardXForm(const XForm* lookat, float x, float y, float z);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    void Copy(const Base* b) override;
    void MultMatrix() override;

    // Recomputes rot from lookat; nothing without lookat.
    virtual void Update();
    virtual const XForm* GetLookat() const;
    virtual void SetLookat(const XForm* l);

protected:
    const XForm* lookat = nullptr;
};

// A billboard that keeps its front row (the line direction given with SetDir)
// and turns about it to show its face to lookat's world position.
class VEXO_API LineBillboardXForm : public BillboardXForm {
public:
    LineBillboardXForm();
    LineBillboardXForm(const XForm* lookat, float x, float y, float z);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    void SetDir(const Point3Vexo& d) override;
    void Update() override;
};

// Faces lookat's position (or the origin without one) with no roll other than
// its own roll angle.
class VEXO_API LookatXForm : public BillboardXForm {
public:
    LookatXForm();
    LookatXForm(const XForm* lookat, float x, float y, float z);

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    Base* Clone() const override;
    void Update() override;
};

// The tree of a transform's sub-transforms: its root is the owning transform,
// its nodes are transforms of this family (checked when read). Written and
// created as a plain tree ("TRE":0).
class VEXO_API XFormTree : public Tree {
public:
    explicit XFormTree(XForm* root = nullptr);

    Base* Clone() const override;
    // Also refuses nodes without an object.
    bool Read(Stream* s) override;

    // Null when the node holds no transform.
    XForm* operator[](unsigned short id) const;
    XForm* GetRoot() const;
};
