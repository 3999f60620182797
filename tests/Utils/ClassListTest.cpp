/*
 * Checks how class ids are packed, how the shared class list registers classes and creates objects
 * by id, and what IsA and Clone promise. The chain classes give an inheritance line with ids of
 * its own, while Record, RecordEx and Greedy come from the fixtures. Rows added to theClassList
 * are not taken out again here, so each registering test uses ids that the others leave alone.
 * Ownership is checked by deleting what was made and, for clones, by counting live Records.
 */
#include "StreamFixtures.h"

#include <Utils/ClassList.h>
#include <Utils/FileLib.h>
#include <Utils/Log.h>
#include <Utils/Tree.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace fixtures;

namespace {

// A small IsA chain shaped like the window systems': C -> B -> A -> M.
constexpr ClassID kChainM = MakeClassID("QMG", 0);
constexpr ClassID kChainA = MakeClassID("QWN", 0);
constexpr ClassID kChainB = MakeClassID("QWN", 1);
constexpr ClassID kChainC = MakeClassID("QWN", 2);

// No class here carries kChainM, so ChainA answers for it directly; the derived classes test their
// own id and pass the rest to their parent.
class ChainA : public Base {
public:
    ClassID GetClassID() const override { return kChainA; }
    bool IsA(ClassID id) const override { return id == kChainA || id == kChainM; }
};
class ChainB : public ChainA {
public:
    ClassID GetClassID() const override { return kChainB; }
    bool IsA(ClassID id) const override { return id == kChainB || ChainA::IsA(id); }
};
class ChainC : public ChainB {
public:
    ClassID GetClassID() const override { return kChainC; }
    bool IsA(ClassID id) const override { return id == kChainC || ChainB::IsA(id); }
};

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadLog(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ClassId, LettersAndNumberPackLowByteFirst)
{
    // 'W' is 0x57, 'I' 0x49 and 'N' 0x4E, filling the bytes from the lowest up; the number 2 takes
    // the top byte.
    EXPECT_EQ(MakeClassID("WIN", 2), 0x024E4957u);
    EXPECT_EQ(MakeClassID("XFM", 1), 0x014D4658u);
    EXPECT_EQ(MakeClassID("TRE", 0), 0x00455254u);
    EXPECT_EQ(ClassIDLetters(0x024E4957u), 0x004E4957u);
    EXPECT_EQ(ClassIDNumber(0x054D4658u), 5u);
}

TEST(ClassList, UtilsClassesAreRegisteredAndCreatable)
{
    for (ClassID id : {MakeClassID("TRE", 0), MakeClassID("FLB", 0)}) {
        EXPECT_TRUE(theClassList.IsSaveable(id));
        Base* made = theClassList.CreateInstanceVexo(id, nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClassID(), id);
        EXPECT_TRUE(made->IsA(id));
        delete made;
    }
    EXPECT_EQ(theClassList.CreateInstanceVexo(kUnregisteredID, nullptr, nullptr), nullptr);
}

TEST(ClassList, TableWithARepeatedIdAddsTheRowsBeforeItAndLogsOneLine)
{
    TempDir dir;
    const std::string logPath = dir / "classes.log";
    SetLogFile(logPath.c_str());

    const ClassReg table[] = {
        ClassRegOf<ChainA>(kChainA, "ChainA", "Tests"),
        ClassRegOf<ChainB>(kChainB, "ChainB", "Tests"),
        ClassRegOf<ChainC>(kChainA, "ChainC", "Tests"),
        ClassRegOf<ChainC>(kChainC, "ChainC", "Tests"),
    };
    // The third row repeats kChainA, so registration stops there and the fourth row, valid by
    // itself, is not added.
    EXPECT_FALSE(RegisterClasses(table, 4));
    EXPECT_TRUE(theClassList.HasClass(kChainA));
    EXPECT_TRUE(theClassList.HasClass(kChainB));
    EXPECT_FALSE(theClassList.HasClass(kChainC));
    // The first registration stays.
    Base* made = theClassList.CreateInstanceVexo(kChainA, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassID(), kChainA);
    delete made;
    // Neither chain class is Saveable, so no file can make one.
    EXPECT_FALSE(theClassList.IsSaveable(kChainA));

    // Comparing the whole file also rules out a second message. The log is still in use here, so
    // the line must already be on disk.
    EXPECT_EQ(ReadLog(logPath), "Class QWN:0 already registered\n");
    SetLogFile(nullptr);
}

TEST(ClassList, RowWithoutFactoryIsKnownButCreatesNothing)
{
    ClassReg row;
    row.id = MakeClassID("QNF", 0);
    row.className = "NoFactory";
    row.libName = "Tests";
    ASSERT_TRUE(theClassList.AddClass(row));
    EXPECT_TRUE(theClassList.HasClass(row.id));
    EXPECT_EQ(theClassList.CreateInstanceVexo(row.id, nullptr, nullptr), nullptr);
}

TEST(ClassList, IsAChainAnswersForEveryAncestorOnly)
{
    ChainC c;
    for (ClassID id : {kChainC, kChainB, kChainA, kChainM})
        EXPECT_TRUE(c.IsA(id)) << std::hex << id;
    EXPECT_FALSE(c.IsA(MakeClassID("TRE", 0)));
    ChainB b;
    EXPECT_FALSE(b.IsA(kChainC));

    Tree tree;
    EXPECT_TRUE(tree.IsA(MakeClassID("TRE", 0)));
    // The same letters with another number make a different id.
    EXPECT_FALSE(tree.IsA(MakeClassID("TRE", 1)));
    RecordEx ex;
    EXPECT_TRUE(ex.IsA(kRecordID));
    EXPECT_FALSE(Record().IsA(kRecordExID));
}

TEST(ClassList, CloneIsDeepAndOwnedByTheCaller)
{
    Record original(1, "one");
    original.child = new RecordEx(2, "two");
    // The count already includes the original and its child, so a deep copy adds two and deleting
    // it must take both away.
    const int liveBefore = Record::live;
    Base* copy = original.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Record::live, liveBefore + 2);
    auto* record = static_cast<Record*>(copy);
    ASSERT_NE(record->child, nullptr);
    EXPECT_NE(record->child, original.child);
    EXPECT_EQ(record->child->GetClassID(), kRecordExID);
    EXPECT_EQ(WriteToBytes(*record), WriteToBytes(original));
    delete copy;
    EXPECT_EQ(Record::live, liveBefore);

    // The default is "cannot be cloned".
    Greedy greedy;
    EXPECT_EQ(greedy.Clone(), nullptr);
}
