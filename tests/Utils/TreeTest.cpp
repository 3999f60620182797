/*
 * Tests Tree, a table of nodes linked by child, parent and sibling ids, along with its record
 * format. Trees are built with AddNode or from hand-made bytes, then written, loaded, cloned or
 * destroyed, and their links and objects are compared. Record::live, a count of existing records,
 * shows whether a tree freed what it owned; tests compare it with a value taken at their start.
 * Hand-made records use the same layout that the exact-bytes test pins down, so a change of format
 * affects both.
 */
#include "StreamFixtures.h"

#include <Utils/ClassList.h>
#include <Utils/Tree.h>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

using ByteVec = std::vector<unsigned char>;
constexpr unsigned short kRoot = Tree::kRootID;
constexpr unsigned short kNone = Tree::kNoneID;

// One node's links in the order they are stored. The fields are wider than the stored 16 bits, and
// a node's id is its position in the list.
struct Links {
    unsigned child, parent, sibling;
};

// A tree record: chunk 1 with the given count and links, then one chunk 2 per
// (node id, object record) pair.
ByteVec TreeRecord(unsigned count, const std::vector<Links>& links,
                   const std::vector<std::pair<unsigned, ByteVec>>& objects = {})
{
    ByteVec out;
    PutU32(out, MakeClassID("TRE", 0));
    // The size covers the 2-byte count and three 2-byte links per node, so one node gives 8. The
    // count is passed separately from the links so that a record can claim more nodes than it
    // holds.
    PutChunkHeader(out, 1, static_cast<uint32_t>(2 + 6 * links.size()));
    PutU16(out, count);
    for (const Links& l : links) {
        PutU16(out, l.child);
        PutU16(out, l.parent);
        PutU16(out, l.sibling);
    }
    for (const auto& [id, record] : objects) {
        PutChunkHeader(out, 2, static_cast<uint32_t>(2 + record.size()));
        PutU16(out, id);
        out.insert(out.end(), record.begin(), record.end());
    }
    // A zero in place of a chunk number ends the record.
    PutU8(out, 0);
    return out;
}

// Returns null when the record is refused; otherwise the caller owns the object. The bytes are
// taken by value because the stream needs a writable buffer.
Saveable* LoadFrom(ByteVec bytes)
{
    MemStream stream(static_cast<int>(bytes.size()), bytes.data());
    stream.Open();
    return stream.LoadClass();
}

// A tree whose nodes must be Records.
class RecordTree : public Tree {
public:
    RecordTree() { SetNodeClass(kRecordID); }
};

} // namespace

TEST(Tree, AddNodeLinksRootChildrenInOrderAndNodeChildrenAtTheFront)
{
    // The root object lives on the stack, which works because the tree does not delete its root;
    // node objects come from new because it does delete those.
    Record rootObject;
    Tree tree(&rootObject);
    auto* a = new Record(1);
    auto* b = new Record(2);
    auto* e = new Record(3);
    auto* f = new Record(4);
    EXPECT_EQ(tree.AddNode(a, kRoot), 0);
    EXPECT_EQ(tree.AddNode(b, kRoot), 1);
    EXPECT_EQ(tree.AddNode(e, a), 2);
    // A parent can be named by object or by id; 0 is the id that a received. Under a node the
    // newest child goes first, so f (3) comes before e (2), while root children keep the order in
    // which they were added.
    EXPECT_EQ(tree.AddNode(f, 0), 3);
    ASSERT_EQ(tree.NumSubNodes(), 4);

    EXPECT_EQ(tree.GetSibling(0), 1); // root children: A, B
    EXPECT_EQ(tree.GetSibling(1), kNone);
    EXPECT_EQ(tree.GetChild(0), 3); // A's children: F, E
    EXPECT_EQ(tree.GetSibling(3), 2);
    EXPECT_EQ(tree.GetSibling(2), kNone);
    EXPECT_EQ(tree.GetParent(2), 0);
    EXPECT_EQ(tree.GetParent(1), kRoot);
    EXPECT_EQ(tree.GetChild(1), kNone);
    EXPECT_EQ(tree[3], f);

    EXPECT_EQ(tree.GetID(&rootObject), kRoot);
    EXPECT_EQ(tree.GetID(e), 2);
    Record stranger;
    EXPECT_EQ(tree.GetID(&stranger), kNone);
    EXPECT_EQ(tree.FileSize(), 4 * 32);
}

TEST(Tree, AddNodeRefusesMissingParentsAndAFullTable)
{
    Tree tree;
    // A refused object is not taken over by the tree. This one is on the stack, so a tree that
    // kept it would delete it wrongly.
    Record kept;
    EXPECT_EQ(tree.AddNode(&kept, kNone), kNone);
    EXPECT_EQ(tree.AddNode(&kept, 0), kNone);
    EXPECT_EQ(tree.AddNode(&kept, &kept), kNone); // not in the tree
    EXPECT_EQ(tree.NumSubNodes(), 0);

    for (int i = 0; i < Tree::kMaxNodes; ++i)
        ASSERT_EQ(tree.AddNode(new Record(i), kRoot), i);
    // Every id is now in use, so even a valid parent gets kNone and the count stays put.
    EXPECT_EQ(tree.AddNode(&kept, kRoot), kNone);
    EXPECT_EQ(tree.NumSubNodes(), Tree::kMaxNodes);
}

TEST(Tree, GetIdFindsTheHighestNodeHoldingAnObject)
{
    Tree tree;
    auto* shared = new Record(1);
    tree.AddNode(shared, kRoot);
    tree.AddNode(new Record(2), kRoot);
    tree.AddNode(nullptr, kRoot);
    EXPECT_EQ(tree.GetID(shared), 0);
    EXPECT_EQ(tree.GetID(nullptr), kRoot); // no root: null is the root
    // With a root set, null no longer matches the root, and the search finds node 2, the one added
    // without an object.
    tree.SetRoot(shared);
    EXPECT_EQ(tree.GetRoot(), shared);
    EXPECT_EQ(tree.GetID(nullptr), 2);
    tree.SetRoot(nullptr);
}

TEST(Tree, ExactBytesOfAOneNodeTree)
{
    Tree tree;
    tree.AddNode(new Record(7), kRoot);
    // After the class id comes chunk 1 of 8 bytes: count 1, child 0xFF (none), parent 0xFE (root),
    // sibling 0xFF (none). Chunk 2 follows with size 16, the 2-byte node id 0 plus the 14 bytes of
    // the record.
    ByteVec expected{'T', 'R', 'E', 0, 1, 8, 0, 0, 0, 1, 0, 0xFF, 0, 0xFE, 0, 0xFF, 0, 2, 16, 0, 0, 0, 0, 0};
    ByteVec record = WriteToBytes(Record(7));
    expected.insert(expected.end(), record.begin(), record.end());
    expected.push_back(0);
    EXPECT_EQ(WriteToBytes(tree), expected);
}

TEST(Tree, WriteReadRoundTripKeepsLinksAndObjectsAtTheirIds)
{
    Tree tree;
    unsigned short a = tree.AddNode(new Record(1, "a"), kRoot);
    // The empty node takes id 1 and has no object chunk, so the loader must place the later
    // objects by their stored ids 2 and 3, not by counting chunks.
    tree.AddNode(nullptr, kRoot); // a node without an object
    tree.AddNode(new RecordEx(3, "e"), a);
    tree.AddNode(new Record(4, "f"), a);

    const int liveBefore = Record::live;
    Saveable* loaded = LoadFrom(WriteToBytes(tree));
    ASSERT_NE(loaded, nullptr);
    auto* copy = dynamic_cast<Tree*>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->EqualStructure(&tree));
    EXPECT_EQ(copy->GetRoot(), nullptr);
    EXPECT_EQ((*copy)[1], nullptr);
    for (unsigned short id : {0, 2, 3}) {
        ASSERT_NE((*copy)[id], nullptr);
        EXPECT_EQ(WriteToBytes(*(*copy)[id]), WriteToBytes(*tree[id])) << id;
    }
    EXPECT_EQ((*copy)[2]->GetClassID(), kRecordExID);
    // Three of the four nodes carry objects, so loading adds exactly three records and deleting
    // the copy removes them.
    EXPECT_EQ(Record::live, liveBefore + 3);
    delete loaded;
    EXPECT_EQ(Record::live, liveBefore);
}

TEST(Tree, EqualStructureComparesLinksOnly)
{
    Tree one, two;
    one.AddNode(new Record(1), kRoot);
    one.AddNode(new Record(2), 0);
    two.AddNode(new Record(9), kRoot);
    // The counts differ here, 2 against 1. After the next AddNode they match, but the second node
    // hangs under the root in one tree and under node 0 in the other.
    EXPECT_FALSE(one.EqualStructure(&two));
    two.AddNode(new Record(8), kRoot); // same count, other links
    EXPECT_FALSE(one.EqualStructure(&two));
    Tree three;
    three.AddNode(new Record(5), kRoot);
    three.AddNode(new Record(6), 0);
    EXPECT_TRUE(one.EqualStructure(&three));
    EXPECT_FALSE(one.EqualStructure(nullptr));
}

TEST(Tree, CloneCopiesLinksAndClonesObjectsWithoutTheRoot)
{
    Record rootObject;
    Tree tree(&rootObject);
    tree.AddNode(new Record(1, "x"), kRoot);
    // An object that cannot be cloned leaves its node in the copy with a null object, so ids and
    // links still line up.
    tree.AddNode(new Greedy(), 0); // cannot be cloned
    Base* cloned = tree.Clone();
    ASSERT_NE(cloned, nullptr);
    auto* copy = static_cast<Tree*>(cloned);
    EXPECT_EQ(copy->GetRoot(), nullptr);
    EXPECT_TRUE(copy->EqualStructure(&tree));
    ASSERT_NE((*copy)[0], nullptr);
    // Both trees delete their objects, so the copy must hold its own.
    EXPECT_NE((*copy)[0], tree[0]);
    EXPECT_EQ(WriteToBytes(*(*copy)[0]), WriteToBytes(*tree[0]));
    EXPECT_EQ((*copy)[1], nullptr);
    delete cloned;
}

TEST(Tree, DestructorDeletesObjectsAndFreeThisKeepObjectsDoesNot)
{
    const int liveBefore = Record::live;
    auto* first = new Record(1);
    auto* second = new Record(2);
    {
        Tree tree;
        tree.AddNode(first, kRoot);
        tree.AddNode(second, 0);
        // Empties the tree without deleting the two records, which leaves the test to own them
        // until one is added again.
        tree.FreeThisKeepObjects();
        EXPECT_EQ(tree.NumSubNodes(), 0);
        EXPECT_EQ(Record::live, liveBefore + 2);
        tree.AddNode(first, kRoot); // owned by the tree again
    }
    // The destructor took only first, the record added back; second is still alive and has to be
    // deleted by hand.
    EXPECT_EQ(Record::live, liveBefore + 1);
    delete second;
}

struct HostileTree {
    const char* name;
    ByteVec record;
};

// Builds records that are well formed except for one broken rule each, so that a refusal points to
// that rule.
std::vector<HostileTree> HostileTrees()
{
    const ByteVec record = WriteToBytes(Record(1));
    // A class id that is not registered, followed by the end marker: no object can be created from
    // it.
    ByteVec unknown;
    PutU32(unknown, kUnregisteredID);
    PutU8(unknown, 0);
    // Link cases are traced by node. SiblingSelfLoop makes node 0 its own sibling, and
    // ChildSiblingCycle goes from 0 to child 1 and by sibling back to 0, so a walk would never
    // end. ReachedTwice has node 2 as child of both 0 and 1, and ParentCycle has 0 and 1 as each
    // other's parent, out of reach of the root. CountAboveBytesInChunk claims 200 nodes, 1200
    // bytes of links, but holds 6.
    return {
        {"CountAbove254", TreeRecord(255, std::vector<Links>(255, {kNone, kRoot, kNone}))},
        {"CountAboveBytesInChunk", TreeRecord(200, {{kNone, kRoot, kNone}})},
        {"ChildOutOfRange", TreeRecord(2, {{5, kRoot, kNone}, {kNone, 0, kNone}})},
        {"ChildIsTheRoot", TreeRecord(1, {{kRoot, kRoot, kNone}})},
        {"ParentOutOfRange", TreeRecord(1, {{kNone, 3, kNone}})},
        {"SiblingSelfLoop", TreeRecord(1, {{kNone, kRoot, 0}})},
        {"ChildSiblingCycle", TreeRecord(2, {{1, kRoot, kNone}, {kNone, 0, 0}})},
        {"ReachedTwice", TreeRecord(3, {{2, kRoot, 1}, {2, kRoot, kNone}, {kNone, 0, kNone}})},
        {"ParentCycle", TreeRecord(2, {{kNone, 1, kNone}, {kNone, 0, kNone}})},
        {"ObjectIdAtCount", TreeRecord(1, {{kNone, kRoot, kNone}}, {{1, record}})},
        {"ObjectBeforeLinks",
         [&] {
             // The object for node 0 comes before the chunk that says how many nodes exist, so its
             // id has nothing to be checked against.
             ByteVec out;
             PutU32(out, MakeClassID("TRE", 0));
             PutChunkHeader(out, 2, static_cast<uint32_t>(2 + record.size()));
             PutU16(out, 0);
             out.insert(out.end(), record.begin(), record.end());
             PutU8(out, 0);
             return out;
         }()},
        {"DuplicateObject", TreeRecord(1, {{kNone, kRoot, kNone}}, {{0, record}, {0, record}})},
        {"UnknownObjectClass", TreeRecord(1, {{kNone, kRoot, kNone}}, {{0, unknown}})},
    };
}

class HostileTreeChunks : public ::testing::TestWithParam<HostileTree> {};

TEST_P(HostileTreeChunks, AreRefusedWithoutLeavingObjects)
{
    const int liveBefore = Record::live;
    Saveable* loaded = LoadFrom(GetParam().record);
    EXPECT_EQ(loaded, nullptr);
    // Does nothing for the expected null; if a tree did load, this frees it before the live count
    // is compared.
    delete loaded;
    EXPECT_EQ(Record::live, liveBefore);
}

// The case name becomes part of the test name, so it may hold only letters, digits and underscores
// and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, HostileTreeChunks, ::testing::ValuesIn(HostileTrees()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tree, SoundHandBuiltRecordLoads)
{
    // The counterpart of the hostile cases: a valid two-level tree.
    const ByteVec record = WriteToBytes(Record(1));
    // Node 0 has child 2 and sibling 1, and node 2 names 0 as its parent, so every node is reached
    // once. Only node 2 has an object; the other two still count.
    Saveable* loaded =
        LoadFrom(TreeRecord(3, {{2, kRoot, 1}, {kNone, kRoot, kNone}, {kNone, 0, kNone}}, {{2, record}}));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<Tree*>(loaded)->NumSubNodes(), 3);
    delete loaded;
}

TEST(Tree, TypedTreeRefusesNodesOfOtherClasses)
{
    ByteVec greedy = WriteToBytes(Greedy());
    ByteVec record = WriteToBytes(Record(5));
    for (const auto& [object, ok] : {std::pair{record, true}, std::pair{greedy, false}}) {
        ByteVec bytes = TreeRecord(1, {{kNone, kRoot, kNone}}, {{0, object}});
        MemStream stream(static_cast<int>(bytes.size()), bytes.data());
        stream.Open();
        // The class limit is set by the RecordTree constructor and is not in the bytes, so the
        // record is read straight into such a tree instead of through LoadClass.
        RecordTree tree;
        EXPECT_EQ(tree.Read(&stream), ok);
        // The links chunk comes before the object, so a refusal at the object must also drop the
        // node already described there.
        EXPECT_EQ(tree.NumSubNodes(), ok ? 1 : 0);
        if (ok) {
            EXPECT_EQ(static_cast<Record*>(tree[0])->value, 5);
        }
    }
}
