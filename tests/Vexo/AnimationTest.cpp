/*
 * Checks animations from three sides: posing a transform at a given time, playing on a transform
 * through StartAnim and UpdateAnim, and copying or storing them as chunk records. GetState turns a
 * time into a key index and two weights, which InterpKeysAbs uses to blend neighbouring keys;
 * sub-animations reuse the same index and weights on the transform nodes with matching numbers.
 * Playing keeps the placement from before the start apart from the animated pose and merges the
 * two at the end. The record tests build bytes by hand or with WriteRecord and load them again.
 */
#include <Vexo/Animation.h>

#include <Vexo/XForm.h>

#include "Vexo/XFormHelpers.h"

#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace xformtest;

// Prints both points on failure. Each argument appears twice in the expansion, so pass expressions
// without side effects.
#define EXPECT_NEAR3(a, b) EXPECT_TRUE(Near((a), (b))) << ToString(a) << " vs " << ToString(b)

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Builds a key that holds the three position values and nothing else, so a blend between two such
// keys leaves scale and angles alone.
XFormKey PosKey(float x, float y, float z)
{
    XFormKey k;
    k.flags = XFormKey::KEY_POS_X | XFormKey::KEY_POS_Y | XFormKey::KEY_POS_Z;
    k.pos = Point3Vexo(x, y, z);
    return k;
}

// Keys k at position (10k, 0, 0), frameDelta apart.
KeyAnimation* MakeRamp(int count, float frameDelta, const char* name = "ramp")
{
    // The raw pointer is the caller's to place: the tests wrap it in a unique_ptr or hand it to
    // AddNode.
    KeyAnimation* a = new KeyAnimation(name);
    a->SetFrameDelta(frameDelta);
    for (int k = 0; k < count; ++k)
        a->GetKeys().push_back(PosKey(10.0f * k, 0, 0));
    return a;
}

// Only the z angle is flagged, so position, scale and the other two angles stay untouched when
// such keys are blended.
XFormKey HeadingKey(float heading)
{
    XFormKey k;
    k.flags = XFormKey::KEY_ANGLE_Z;
    k.angles.z = heading;
    return k;
}

} // namespace

// ---------------------------------------------------------------------------
// Posing

TEST(KeyAnimation, LengthCountsTheGapsBetweenKeys)
{
    // Five keys have four gaps, 4 * 0.5 = 2. With no keys the length must be 0 and not -0.5, which
    // a bare count - 1 would give. A plain Animation has length 1.
    std::unique_ptr<KeyAnimation> five(MakeRamp(5, 0.5f)), one(MakeRamp(1, 0.5f)), none(MakeRamp(0, 0.5f));
    EXPECT_FLOAT_EQ(five->Length(), 2.0f);
    EXPECT_FLOAT_EQ(one->Length(), 0.0f);
    EXPECT_FLOAT_EQ(none->Length(), 0.0f);
    EXPECT_FLOAT_EQ(Animation().Length(), 1.0f);
}

TEST(KeyAnimation, GetStateBlendsTheKeysAroundTheTime)
{
    std::unique_ptr<KeyAnimation> a(MakeRamp(5, 0.5f));
    struct Case {
        float time;
        bool poses;
        float x;
    };
    // The time divided by the frame delta gives the key index and the weights: 1.9 / 0.5 = 3.8, so
    // keys 3 and 4 count 0.2 and 0.8, and 0.2 * 30 + 0.8 * 40 = 38. At 2.0 the index is 4 and no
    // key follows to blend with.
    const Case cases[] = {
        {0.0f, true, 0},  {0.75f, true, 15}, // keys 1 and 2 at 0.5 / 0.5
        {1.9f, true, 38}, {2.0f, false, 0},  // the last key: nothing
        {-1.0f, true, 0},                    // before the start: the first key
        {kNaN, false, 0}, {kInf, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Starts at a position that no key gives, so an untouched transform can be told from one
        // posed at the origin.
        XForm x(-7, -7, -7);
        a->GetState(c.time, &x);
        EXPECT_NEAR3(x.GetPos(), c.poses ? Point3Vexo(c.x, 0, 0) : Point3Vexo(-7, -7, -7));
    }
}

TEST(KeyAnimation, NothingIsPosedWithoutAPositiveFrameDelta)
{
    // NaN compares false with everything, so the test for a usable delta has to ask whether it is
    // greater than zero, not whether it is zero or less.
    for (float delta : {0.0f, -0.5f, kNaN}) {
        std::unique_ptr<KeyAnimation> a(MakeRamp(3, delta));
        XForm x(1, 2, 3);
        a->GetState(0.25f, &x);
        EXPECT_EQ(x.GetPos(), Point3Vexo(1, 2, 3));
    }
    // One key gives no pair to blend, so even time 0 leaves the transform as it was.
    std::unique_ptr<KeyAnimation> single(MakeRamp(1, 1.0f));
    XForm x(1, 2, 3);
    single->GetState(0.0f, &x);
    EXPECT_EQ(x.GetPos(), Point3Vexo(1, 2, 3));
    // A null transform must be accepted; the check is simply that the call returns.
    single->GetState(0.0f, nullptr);
}

TEST(XFormKey, InterpolationTakesOnlyValuesBothKeysHold)
{
    XFormKey a = PosKey(0, 10, 20), b = PosKey(10, 30, 40);
    a.flags |= XFormKey::KEY_SCALE;
    a.scale = 1;
    b.scale = 3; // b does not hold its scale
    b.flags &= ~XFormKey::KEY_POS_Y;
    XForm x(-1, -1, -1);
    x.SetScale(5);
    // The weights belong to a and b in that order, so x is 0.25 * 0 + 0.75 * 10 = 7.5 and z is
    // 0.25 * 20 + 0.75 * 40 = 35. Only one key holds y and only one holds the scale, so these keep
    // -1 and 5.
    x.InterpKeysAbs(0.25f, 0.75f, a, b);
    EXPECT_NEAR3(x.GetPos(), Point3Vexo(7.5f, -1, 35));
    EXPECT_EQ(x.GetScale(), 5.0f);

    // A plain or quaternion transform ignores angles.
    XFormKey h1 = HeadingKey(10), h2 = HeadingKey(50);
    QuatXForm q;
    q.InterpKeysAbs(0.5f, 0.5f, h1, h2);
    EXPECT_EQ(q.GetRot(), QuatVexo());
}

TEST(XFormKey, HeadingsBlendTheShortWayRound)
{
    struct Case {
        float a, b, w2, expected;
    };
    // The difference is brought into half a turn before it is weighted. From -90 to 135 is 225
    // degrees, so the blend goes -135 instead: half of that from -90 is -157.5, the same heading
    // as 202.5.
    const Case cases[] = {
        {170, -170, 0.5f, 180},         {-170, 170, 0.5f, -180}, {10, 50, 0.25f, 20},
        {-90, 135, 0.5f, 202.5f - 360}, {0, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        HPRXForm x(0, 0, 0, 0, 0, 0);
        x.InterpKeysAbs(1 - c.w2, c.w2, HeadingKey(c.a), HeadingKey(c.b));
        // Compares headings as directions, since 180 and -180 are the same one. The smaller of d
        // and 360 - d also covers a difference just below a full turn.
        float d = std::fmod(std::fabs(x.GetRot().z - c.expected), 360.0f);
        EXPECT_LT(std::min(d, 360.0f - d), 1e-3f) << x.GetRot().z;
    }
    // Angles one key lacks stay; the matrix follows the angles.
    HPRXForm x(0, 0, 0, 15, 25, 0);
    XFormKey pitchAndHeading = HeadingKey(40);
    pitchAndHeading.flags |= XFormKey::KEY_ANGLE_X;
    // Only the first key holds the x angle, so x stays 15. Both hold the heading, which becomes
    // (40 + 60) / 2 = 50.
    x.InterpKeysAbs(0.5f, 0.5f, pitchAndHeading, HeadingKey(60));
    EXPECT_NEAR3(x.GetRot(), Point3Vexo(15, 25, 50));
    HPRXForm ref(0, 0, 0, 15, 25, 50);
    EXPECT_TRUE(Near(x.GetRotMatrix(), ref.GetRotMatrix()));
}

TEST(XFormKey, StreamFormHoldsExactlyTheFlaggedFloats)
{
    XFormKey k;
    k.flags = XFormKey::KEY_POS_X | XFormKey::KEY_SCALE;
    k.pos.x = 1.5f;
    k.scale = 2.0f;
    MemStream s(64, nullptr, 1);
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(k.Write(&s));
    // One flag byte and two floats of four bytes make 9. The position comes before the scale, and
    // values that are not flagged take no space.
    ASSERT_EQ(s.Size(), 9);
    EXPECT_EQ(k.StreamSize(), 9);
    Bytes expected;
    PutU8(expected, 0x41);
    PutF32(expected, 1.5f);
    PutF32(expected, 2.0f);
    EXPECT_EQ(Bytes(s.Addr(), s.Addr() + 9), expected);
    XFormKey none;
    none.flags = 0;
    // A key that holds nothing still needs its flag byte, so one byte is the smallest size a key
    // can have.
    EXPECT_EQ(none.StreamSize(), 1);

    Bytes data = expected;
    MemStream in(static_cast<int>(data.size()), data.data());
    ASSERT_TRUE(in.Open());
    XFormKey back;
    ASSERT_TRUE(back.Read(&in));
    EXPECT_EQ(back.flags, 0x41);
    EXPECT_EQ(back.pos.x, 1.5f);
    EXPECT_EQ(back.scale, 2.0f);
}

// ---------------------------------------------------------------------------
// Playing on a transform

TEST(XFormAnim, StartResetsThePoseRelativeToTheSavedPlacement)
{
    std::unique_ptr<KeyAnimation> a(MakeRamp(3, 1.0f));
    // The position, heading and scale all differ from their defaults, so the checks below can tell
    // the saved placement from the pose that StartAnim resets.
    HPRXForm x(100, 0, 0, 0, 0, 45);
    x.SetScale(2);
    x.StartAnim(a.get(), 1, false);
    EXPECT_TRUE(x.HasAnim());
    EXPECT_EQ(x.GetAnim(), a.get());
    // While an animation plays, pos is the animated pose alone and GetPos adds the saved position
    // to it.
    EXPECT_EQ(x.pos, Point3Vexo());
    EXPECT_EQ(x.GetRot(), Point3Vexo());
    EXPECT_EQ(x.GetScale(), 1.0f); // the scale is part of the saved placement
    EXPECT_EQ(x.GetPos(), Point3Vexo(100, 0, 0));

    ASSERT_TRUE(x.UpdateAnim(0.5f));
    // Halfway between keys 0 and 1 the pose is 5, so GetPos gives 100 + 5. The saved scale of 2
    // does not enter here, unlike in the placement baked at the end.
    EXPECT_NEAR3(x.GetPos(), Point3Vexo(105, 0, 0));

    // Starting again keeps the placement from before the first start.
    x.StartAnim(a.get(), 1, false);
    // If the second start saved the current position, this would be 105.
    EXPECT_NEAR3(x.GetPos(), Point3Vexo(100, 0, 0));
    // Starting with null is ignored, so the running animation stays.
    x.StartAnim(nullptr, 1, false);
    EXPECT_EQ(x.GetAnim(), a.get());
}

TEST(XFormAnim, LoopingRestartsAtZeroInTheSameUpdate)
{
    // Five keys 0.5 s apart: the length is 2.
    std::unique_ptr<KeyAnimation> a(MakeRamp(5, 0.5f));
    XForm x(0, 0, 0);
    x.StartAnim(a.get(), 1, true);
    ASSERT_TRUE(x.UpdateAnim(1.5f));
    EXPECT_NEAR3(x.pos, Point3Vexo(30, 0, 0));
    ASSERT_TRUE(x.UpdateAnim(0.75f)); // 2.25 passes the end
    // The surplus of 0.25 is dropped: time goes back to 0 and not to 0.25, which would give 5.
    EXPECT_NEAR3(x.pos, Point3Vexo(0, 0, 0));
    ASSERT_TRUE(x.UpdateAnim(0.25f));
    // The next 0.25 counts from the restart, so 0.25 / 0.5 is half way from key 0 to key 1.
    EXPECT_NEAR3(x.pos, Point3Vexo(5, 0, 0));
    EXPECT_TRUE(x.HasAnim());
}

TEST(XFormAnim, TheEndBakesTheSavedPlacementIntoThePose)
{
    std::unique_ptr<KeyAnimation> a(MakeRamp(3, 1.0f)); // length 2
    struct Case {
        const char* name;
        std::unique_ptr<XForm> x;
    };
    // Both kinds run through a base reference, and the same result is expected although the second
    // one starts with a heading of 90.
    Case cases[] = {{"plain", std::make_unique<XForm>(100, 0, 0)},
                    {"hpr", std::make_unique<HPRXForm>(100, 0, 0, 0, 0, 90)}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        XForm& x = *c.x;
        x.SetScale(2);
        x.StartAnim(a.get(), 1, false);
        ASSERT_TRUE(x.UpdateAnim(1.5f));
        EXPECT_NEAR3(x.pos, Point3Vexo(15, 0, 0));
        // Past the end: no pose at the end time, the last pose is baked.
        EXPECT_FALSE(x.UpdateAnim(1.0f));
        EXPECT_FALSE(x.HasAnim());
        // Where it was last drawn: 100 + 2 * 15, at its own size.
        EXPECT_NEAR3(x.GetPos(), Point3Vexo(130, 0, 0));
        EXPECT_EQ(x.GetScale(), 2.0f);
        // The animation was let go at the end, so a further update has nothing to play and reports
        // false.
        EXPECT_FALSE(x.UpdateAnim(1.0f));
    }
    // The baked rotation is the animated one, not the one before.
    HPRXForm h(0, 0, 0, 0, 0, 90);
    std::unique_ptr<KeyAnimation> turn(new KeyAnimation);
    // Two keys with the default delta of 1 last one second. The update to 0.5 gives 20, and the
    // next passes the end and bakes that value; adding the saved 90 would give 110.
    turn->GetKeys() = {HeadingKey(10), HeadingKey(30)};
    h.StartAnim(turn.get(), 1, false);
    h.UpdateAnim(0.5f);
    h.UpdateAnim(1.0f);
    EXPECT_NEAR(h.GetRot().z, 20.0f, 1e-3f);
}

TEST(XFormAnim, NegativeSpeedHoldsAtTheStart)
{
    std::unique_ptr<KeyAnimation> a(MakeRamp(3, 1.0f));
    XForm x(0, 0, 0);
    // Time runs to -0.5, and times before the start take the first key. The end is not reached, so
    // the animation stays attached.
    x.StartAnim(a.get(), -1, false);
    EXPECT_TRUE(x.UpdateAnim(0.5f));
    EXPECT_NEAR3(x.pos, Point3Vexo(0, 0, 0));
    // A NaN step neither ends the animation nor drops it.
    EXPECT_TRUE(x.UpdateAnim(kNaN));
    EXPECT_TRUE(x.HasAnim());
    XForm idle;
    EXPECT_FALSE(idle.UpdateAnim(1.0f));
}

TEST(KeyAnimation, MakeTestAnimRollsToSixtyInThreeSeconds)
{
    KeyAnimation a("test");
    // The key and the node are there to be discarded: MakeTestAnim has to leave just its own two
    // keys and no sub-animations.
    a.GetKeys().push_back(PosKey(1, 1, 1));
    a.AddNode(new KeyAnimation, Tree::kRootID);
    a.MakeTestAnim();
    EXPECT_FLOAT_EQ(a.GetFrameDelta(), 3.0f);
    ASSERT_EQ(a.GetKeys().size(), 2u);
    EXPECT_EQ(a.GetSubAnims(), nullptr);
    HPRXForm x;
    x.StartAnim(&a, 1, false);
    ASSERT_TRUE(x.UpdateAnim(1.5f));
    // With a delta of 3, 1.5 seconds is half way, so the y angle is half of 60.
    EXPECT_NEAR(x.GetRot().y, 30.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Sub-animations

namespace {

// A transform with two nodes under its root and one below the first.
std::unique_ptr<HPRXForm> ThreeNodeRig()
{
    auto x = std::make_unique<HPRXForm>();
    XFormTree* t = new XFormTree;
    unsigned short a = t->AddNode(new HPRXForm(1, 1, 1), Tree::kRootID);
    t->AddNode(new HPRXForm(2, 2, 2), Tree::kRootID);
    t->AddNode(new XForm(3, 3, 3), a);
    x->SetSubXForms(t);
    return x;
}

} // namespace

TEST(KeyAnimation, SubAnimationsPoseTheMatchingNodes)
{
    KeyAnimation root("root");
    root.SetFrameDelta(1.0f);
    root.GetKeys() = {PosKey(0, 0, 0), PosKey(0, 0, 10)};
    // Node 0 moves, node 1 has too few keys, node 2 moves, node 3 has no
    // transform to pose.
    KeyAnimation* n0 = MakeRamp(2, 99.0f);
    KeyAnimation* n1 = MakeRamp(1, 1.0f);
    KeyAnimation* n2 = MakeRamp(3, 1.0f);
    KeyAnimation* n3 = MakeRamp(2, 1.0f);
    // The returned numbers are asserted because sub-animations are matched to transform nodes by
    // number.
    ASSERT_EQ(root.AddNode(n0, &root), 0);
    ASSERT_EQ(root.AddNode(n1, &root), 1);
    ASSERT_EQ(root.AddNode(n2, n0), 2);
    ASSERT_EQ(root.AddNode(n3, &root), 3);

    auto rig = ThreeNodeRig();
    XFormTree& t = *rig->GetSubXForms();
    root.GetState(0.5f, rig.get());
    EXPECT_NEAR3(rig->pos, Point3Vexo(0, 0, 5));
    EXPECT_NEAR3(t[0]->pos, Point3Vexo(5, 0, 0)); // the root's index and weights, not its own delta
    EXPECT_NEAR3(t[1]->pos, Point3Vexo(2, 2, 2));
    EXPECT_NEAR3(t[2]->pos, Point3Vexo(5, 0, 0));

    // A node running its own animation is left to it.
    std::unique_ptr<KeyAnimation> own(MakeRamp(2, 1.0f));
    t[2]->StartAnim(own.get(), 1, false);
    // StartAnim has just reset the pose, so the position is set afterwards to a value that no key
    // gives.
    t[2]->SetPos(-1, -1, -1);
    root.GetState(0.25f, rig.get());
    EXPECT_NEAR3(t[0]->pos, Point3Vexo(2.5f, 0, 0));
    EXPECT_NEAR3(t[2]->pos, Point3Vexo(-1, -1, -1));

    // Without a tree on the transform only the transform itself is posed.
    XForm bare;
    root.GetState(0.5f, &bare);
    EXPECT_NEAR3(bare.pos, Point3Vexo(0, 0, 5));
}

TEST(Animation, AddNodeBuildsTheSubAnimationTree)
{
    Animation a("a");
    // The parent does not exist, so the result is 255, the answer for a node that was not added.
    // The tree is created all the same and stays empty.
    EXPECT_EQ(a.AddNode(new Animation, static_cast<unsigned short>(3)), 255);
    ASSERT_NE(a.GetSubAnims(), nullptr);
    EXPECT_EQ(a.GetSubAnims()->NumSubNodes(), 0);
    Animation* first = new Animation("first");
    EXPECT_EQ(a.AddNode(first, Tree::kRootID), 0);
    // A parent can be given by pointer: a node already in the tree, or the animation itself for
    // the root.
    EXPECT_EQ(a.AddNode(new Animation, first), 1);
    EXPECT_EQ(a.AddNode(new Animation, &a), 2);
    Animation stranger;
    EXPECT_EQ(a.AddNode(new Animation, &stranger), 255);
    EXPECT_EQ(a.AddNode(first, Tree::kRootID), 255); // already a node
    EXPECT_EQ(a.AddNode(&a, Tree::kRootID), 255);
    EXPECT_EQ(a.AddNode(nullptr, Tree::kRootID), 255);
    // Only the three accepted nodes count; the rejected calls must leave no trace in the tree.
    EXPECT_EQ(a.GetSubAnims()->NumSubNodes(), 3);
    EXPECT_EQ(a.GetSubAnims()->GetParent(1), 0);
    EXPECT_EQ(a.GetSubAnims()->GetRoot(), &a);

    Animation fresh;
    // Naming itself as the parent has to work before a tree exists, so AddNode must create the
    // tree before it looks the parent up.
    EXPECT_EQ(fresh.AddNode(new Animation, &fresh), 0);
}

// ---------------------------------------------------------------------------
// Copying and chunk forms

namespace {

// Gives the copy and record tests keys with different flags and a tree with two levels: node 0 is
// the leg, node 1 the foot below it and node 2 a plain Animation, so the node classes differ too.
std::unique_ptr<KeyAnimation> NamedWithSubs()
{
    auto a = std::unique_ptr<KeyAnimation>(MakeRamp(3, 0.25f, "walk"));
    a->GetKeys()[1].flags |= XFormKey::KEY_ANGLE_Y | XFormKey::KEY_SCALE;
    a->GetKeys()[1].angles.y = 33;
    a->GetKeys()[1].scale = 0.5f;
    KeyAnimation* leg = MakeRamp(3, 0.25f, "leg");
    a->AddNode(leg, Tree::kRootID);
    a->AddNode(MakeRamp(4, 0.25f, "foot"), leg);
    a->AddNode(new Animation("plain"), Tree::kRootID);
    return a;
}

} // namespace

TEST(KeyAnimation, CloneIsUnnamedWithTheSameKeysAndSubAnimations)
{
    auto a = NamedWithSubs();
    std::unique_ptr<KeyAnimation> c(dynamic_cast<KeyAnimation*>(a->Clone()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), Str("Unnamed"));
    EXPECT_EQ(c->GetFrameDelta(), a->GetFrameDelta());
    // The nodes are clones too, so they are "Unnamed" as well.
    ASSERT_NE(c->GetSubAnims(), nullptr);
    EXPECT_TRUE(c->GetSubAnims()->EqualStructure(a->GetSubAnims()));
    // Node 1 is the foot, the only one with four keys, so a mix-up in the order of nodes would
    // show here.
    auto* foot = dynamic_cast<KeyAnimation*>((*c->GetSubAnims())[1]);
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(foot->GetKeys().size(), 4u);
    EXPECT_EQ(foot->GetName(), Str("Unnamed"));
    ASSERT_EQ(c->GetKeys().size(), a->GetKeys().size());
    EXPECT_EQ(c->GetKeys()[1].angles.y, 33.0f);
    // The copy must hold node objects of its own, and its tree must name the copy as root, not the
    // source.
    EXPECT_NE((*c->GetSubAnims())[0], (*a->GetSubAnims())[0]);
    EXPECT_EQ(c->GetSubAnims()->GetRoot(), c.get());
    EXPECT_EQ(Animation(Str()).GetName(), Str("Unnamed"));

    // Copying from an animation without sub-animations drops the old ones,
    // and copying from one of the own nodes is safe.
    KeyAnimation plain("p");
    c->Copy(&plain);
    EXPECT_EQ(c->GetSubAnims(), nullptr);
    EXPECT_TRUE(c->GetKeys().empty());
    // The source lives in the very tree that this copy drops, so its keys must be taken over
    // before the tree is deleted.
    a->Copy((*a->GetSubAnims())[0]); // the leg, which has no tree of its own
    EXPECT_EQ(a->GetKeys().size(), 3u);
    EXPECT_EQ(a->GetSubAnims(), nullptr);
}

TEST(AnimationChunks, RoundTripIsBitExactAndRecreatesByClassId)
{
    auto a = NamedWithSubs();
    Bytes bytes = WriteRecord(*a);
    // Chunk 1 holds the name, 10 the tree of sub-animations and 20 the keys.
    EXPECT_EQ(ChunkIds(bytes), (std::vector<unsigned char>{1, 10, 20}));
    std::unique_ptr<Saveable> loaded = LoadRecord(bytes);
    ASSERT_NE(loaded, nullptr);
    auto* k = dynamic_cast<KeyAnimation*>(loaded.get());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetName(), Str("walk"));
    // Writing the loaded object again and comparing bytes covers the names, keys and nodes in one
    // check.
    EXPECT_EQ(WriteRecord(*k), bytes);
    ASSERT_NE(k->GetSubAnims(), nullptr);
    EXPECT_EQ(k->GetSubAnims()->GetRoot(), k);
    EXPECT_EQ((*k->GetSubAnims())[2]->GetClassID(), ID_ANIMATION);

    // A plain animation and an empty name survive as well.
    Animation plain("x");
    // SetName keeps an empty name, while the constructor replaces it with "Unnamed". Loading must
    // therefore not fall back to the constructor's name.
    plain.SetName(Str());
    Bytes pb = WriteRecord(plain);
    // Without sub-animations there is no chunk 10, and a plain Animation has no keys to write.
    EXPECT_EQ(ChunkIds(pb), (std::vector<unsigned char>{1}));
    std::unique_ptr<Saveable> back = LoadRecord(pb);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetClassID(), ID_ANIMATION);
    EXPECT_TRUE(dynamic_cast<Animation*>(back.get())->GetName().IsEmpty());
}

TEST(AnimationChunks, KeyChunkHoldsDeltaCountAndPackedKeys)
{
    KeyAnimation a("roll");
    a.GetKeys().resize(2);
    for (XFormKey& k : a.GetKeys())
        k.flags = XFormKey::KEY_ANGLE_Y;
    a.GetKeys()[1].angles.y = 60;
    Bytes payload = ChunkPayload(WriteRecord(a), 20);
    // Four bytes for the delta, four for the count and two keys of 1 + 4 bytes make 18.
    ASSERT_EQ(payload.size(), 18u);
    Bytes expected;
    PutF32(expected, 1.0f); // the delta of an animation that was never given one
    PutU32(expected, 2);
    PutU8(expected, 0x10);
    PutF32(expected, 0);
    PutU8(expected, 0x10);
    PutF32(expected, 60);
    EXPECT_EQ(payload, expected);
}

TEST(AnimationChunks, ReadingIntoAUsedAnimationReplacesEverything)
{
    auto used = NamedWithSubs();
    KeyAnimation small("small");
    small.GetKeys().push_back(PosKey(1, 2, 3));
    // The new record has no chunk for sub-animations, so reading must clear the old tree itself
    // and not wait for a chunk to replace it.
    ASSERT_TRUE(ReadRecord(*used, WriteRecord(small)));
    EXPECT_EQ(used->GetSubAnims(), nullptr);
    EXPECT_EQ(used->GetKeys().size(), 1u);
    EXPECT_EQ(used->GetName(), Str("small"));
}

namespace {

// Puts a given payload into an otherwise complete record, closed by a zero byte, so that a failure
// to load comes from the payload.
Bytes KeyRecord(const Bytes& chunk20)
{
    Bytes rec;
    PutU32(rec, ID_KEYANIMATION);
    PutChunk(rec, 20, chunk20);
    PutU8(rec, 0);
    return rec;
}

// The count is passed apart from the keys, so a case can state a number that its bytes do not
// match.
Bytes KeysPayload(float delta, uint32_t count, const Bytes& keys)
{
    Bytes p;
    PutF32(p, delta);
    PutU32(p, count);
    p.insert(p.end(), keys.begin(), keys.end());
    return p;
}

// Wraps a whole object record in a tree record, so that a test can put an object of any class
// where a sub-animation belongs.
Bytes TreeOf(const Bytes& object)
{
    Bytes rec;
    PutU32(rec, MakeClassID("TRE", 0));
    Bytes c1, c2;
    PutU16(c1, 1);
    PutU16(c1, 255);
    PutU16(c1, 254);
    PutU16(c1, 255);
    PutChunk(rec, 1, c1);
    PutU16(c2, 0);
    c2.insert(c2.end(), object.begin(), object.end());
    PutChunk(rec, 2, c2);
    PutU8(rec, 0);
    return rec;
}

Bytes AnimWithSubs(const Bytes& tree)
{
    Bytes rec;
    PutU32(rec, ID_ANIMATION);
    PutChunk(rec, 10, tree);
    PutU8(rec, 0);
    return rec;
}

} // namespace

TEST(AnimationChunks, HostileRecordsFailCleanly)
{
    // Two keys of five bytes each, a flag byte and one float. The cases below vary what is said
    // about them.
    Bytes twoRollKeys{0x10, 0, 0, 0, 0, 0x10, 0, 0, 0x70, 0x42};
    Bytes nanKey{0x01};
    PutF32(nanKey, kNaN);
    // The length says 40, but only one character follows.
    Bytes shortName;
    PutU16(shortName, 40);
    shortName.push_back('a');
    Bytes nameRec;
    PutU32(nameRec, ID_ANIMATION);
    PutChunk(nameRec, 1, shortName);
    PutU8(nameRec, 0);

    struct Case {
        const char* name;
        Bytes record;
    };
    // Each case breaks one rule. Nine keys could fit into ten bytes if they held nothing, so that
    // count fails only when the third key is read. Flags 0x7F ask for seven floats, 28 bytes,
    // where five bytes follow. The last case is a proper tree whose node has the wrong class.
    const Case cases[] = {
        {"huge key count", KeyRecord(KeysPayload(1, 0xFFFFFFFFu, twoRollKeys))},
        {"more keys than bytes", KeyRecord(KeysPayload(1, 9, twoRollKeys))},
        {"key floats past the chunk", KeyRecord(KeysPayload(1, 2, Bytes{0x7F, 0, 0, 0, 0, 0x10}))},
        {"NaN in a key", KeyRecord(KeysPayload(1, 1, nanKey))},
        {"NaN frame delta", KeyRecord(KeysPayload(kNaN, 2, twoRollKeys))},
        {"infinite frame delta", KeyRecord(KeysPayload(kInf, 2, twoRollKeys))},
        {"count cut short", KeyRecord(Bytes{0, 0, 0x80, 0x3F, 2, 0})},
        {"name longer than its chunk", nameRec},
        {"sub-animations not a tree", AnimWithSubs(WriteRecord(KeyAnimation()))},
        {"sub-animation is a transform", AnimWithSubs(TreeOf(WriteRecord(HPRXForm())))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadRecord(c.record), nullptr);
    }
    // The sound form of the same record loads.
    std::unique_ptr<Saveable> ok = LoadRecord(KeyRecord(KeysPayload(1, 2, twoRollKeys)));
    ASSERT_NE(ok, nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<KeyAnimation*>(ok.get())->Length(), 1.0f);
    // The same tree builder with a node of the right class must load, which shows that the
    // transform was refused for its class and not for a badly built tree.
    EXPECT_NE(LoadRecord(AnimWithSubs(TreeOf(WriteRecord(KeyAnimation())))), nullptr);
}
