/*
 * Exercises the Str string class through its public calls: construction, comparison, resizing,
 * removal, substrings, aliasing, formatting, searching and serialization. Much of it turns on two
 * empty forms, a null form and a one-byte block holding just the terminator, which look alike
 * through Length and data but compare as different. Tables of small cases drive most tests, with a
 * fresh string per row so that rows cannot affect each other. The serialization tests build or
 * inspect raw bytes with the helpers at the top, first through a FILE and then through a
 * MemStream.
 */
#include <Utils/Str.h>
#include <Utils/Stream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes of a memory FILE, to check the exact stream form.
std::vector<unsigned char> Contents(FILE* file)
{
    std::vector<unsigned char> bytes;
    std::fflush(file);
    // The position equals the content length only while the caller has just written from the start
    // and not moved back. A file with nothing written gives 0 and an empty vector.
    long end = std::ftell(file);
    std::rewind(file);
    bytes.resize(end);
    if (end > 0) {
        // EXPECT is needed here because ASSERT returns without a value, which a function returning
        // a vector cannot do.
        EXPECT_EQ(std::fread(bytes.data(), 1, end, file), static_cast<size_t>(end));
    }
    return bytes;
}

// Returns a temporary file positioned at its first byte. The caller owns it and must call fclose,
// which also deletes it.
FILE* FileWith(const std::vector<unsigned char>& bytes)
{
    FILE* file = std::tmpfile();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

// Makes the one-byte empty form by assigning "" to a default string. The result must not pass
// through the copy constructor on the way out, since copying an empty string yields the null form.
Str OneByteBlock()
{
    Str s;
    s = "";
    return s;
}

} // namespace

TEST(Str, NullAndOneByteEmptyDifferInComparisonsOnly)
{
    Str fromEmpty("");
    Str fromNull(static_cast<const char*>(nullptr));
    Str assignedEmpty = OneByteBlock();
    Str defaulted;

    // Length and data cannot tell the two forms apart. The comparisons that follow can: the null
    // form equals itself and sorts before the one-byte form, even though both show "".
    EXPECT_EQ(fromEmpty.Length(), 0);
    EXPECT_EQ(assignedEmpty.Length(), 0);
    EXPECT_TRUE(assignedEmpty.IsEmpty());
    EXPECT_STREQ(fromEmpty.data(), "");
    EXPECT_STREQ(assignedEmpty.data(), "");

    EXPECT_TRUE(fromEmpty == defaulted);
    EXPECT_TRUE(fromNull == defaulted);
    EXPECT_TRUE(fromEmpty < assignedEmpty);
    EXPECT_FALSE(assignedEmpty < fromEmpty);
    EXPECT_TRUE(fromEmpty != assignedEmpty);
    EXPECT_TRUE(assignedEmpty != defaulted);
    EXPECT_TRUE(assignedEmpty > defaulted);
    EXPECT_TRUE(assignedEmpty >= defaulted);
    EXPECT_TRUE(defaulted <= assignedEmpty);
    EXPECT_TRUE(defaulted <= fromEmpty);
    EXPECT_TRUE(assignedEmpty == OneByteBlock());

    // Copying an empty string gives the null form; a one-byte block is only
    // made by assigning "".
    Str copied(assignedEmpty);
    EXPECT_TRUE(copied == defaulted);
    Str assignedFromStr;
    assignedFromStr = defaulted;
    EXPECT_TRUE(assignedFromStr == defaulted);
    // A null right operand adds nothing, and the sum compares equal to a plain "a".
    EXPECT_TRUE(Str("a") + defaulted == Str("a"));
}

// As a signed char, 0x80 would be -128 and sort before 'a' (97); as unsigned it is 128 and sorts
// after. A prefix sorts before the longer string, and 'B' (66) comes before 'a' because case is
// not folded.
TEST(Str, ComparesBytesAsUnsigned)
{
    EXPECT_TRUE(Str("a") < Str("\x80"));
    EXPECT_TRUE(Str("ab") < Str("abc"));
    EXPECT_TRUE(Str("B") < Str("a"));
    EXPECT_TRUE(Str("abc") == "abc");
    EXPECT_TRUE("abc" == Str("abc"));
    EXPECT_TRUE(Str("abd") > "abc");
    EXPECT_FALSE(Str("x") == Str("y"));
}

// Growing fills with spaces: "ab" resized to 5 gains three. Cutting keeps the leading bytes, and a
// null string can be grown like any other.
TEST(Str, ResizePadsOrCutsInPlace)
{
    struct Case {
        const char* start;
        int size;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, 3, "   "}, {"ab", 5, "ab   "}, {"abc", 1, "a"}, {"abc", 3, "abc"}, {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        Str s(c.start);
        s.Resize(c.size);
        // A null start is replaced in the failure message because streaming a null char pointer is
        // undefined.
        EXPECT_STREQ(s.data(), c.expected) << (c.start ? c.start : "(null)") << " to " << c.size;
        EXPECT_EQ(s.Length(), c.size);
    }
    Str cut("abcdef");
    const char* block = cut.data();
    cut.Resize(2);
    EXPECT_EQ(cut.data(), block) << "cutting keeps the block";
    Str emptied("abc");
    emptied.Resize(0);
    EXPECT_TRUE(emptied == Str()) << "Resize(0) leaves the null form";
}

// A range that does not fit removes nothing instead of being clamped. With "abc", position 1 and
// count 5 would end at 6, past length 3, so the text stays; count 2 ends exactly at 3 and leaves
// "a". The one-argument form removes from the position to the end.
TEST(Str, RemoveOnlyWhenTheRangeFits)
{
    struct Case {
        int pos;
        int count; // -1: the one-argument form
        const char* expected;
    };
    const Case cases[] = {
        {1, 5, "abc"},  {1, 2, "a"},  {0, 3, ""},     {1, 1, "ac"},   {3, 0, "abc"},
        {3, -1, "abc"}, {1, -1, "a"}, {7, -1, "abc"}, {-1, 1, "abc"},
    };
    for (const Case& c : cases) {
        Str s("abc");
        if (c.count < 0)
            s.remove(c.pos);
        else
            s.remove(c.pos, c.count);
        EXPECT_STREQ(s.data(), c.expected) << c.pos << "," << c.count;
    }
    Str null;
    null.remove(0, 0);
    null.remove(0);
    EXPECT_TRUE(null == Str());
}

// A length running past the end is cut, so start 1 and length 10 give "bc". A negative start gives
// an empty result, not a shifted range: -1 with length 2 does not return "a". With length
// 0x7FFFFFFF, start plus length would overflow an int, so the limit has to come from the
// characters remaining.
TEST(Str, SubstrClampsToTheString)
{
    struct Case {
        int start;
        int len;
        const char* expected;
    };
    const Case cases[] = {
        {1, 10, "bc"}, {3, 1, ""},    {0, 2, "ab"},          {1, 0, ""},
        {-1, 2, ""},   {-5, 100, ""}, {1, 0x7FFFFFFF, "bc"},
    };
    Str s("abc");
    for (const Case& c : cases)
        EXPECT_STREQ(s.Substr(c.start, c.len).data(), c.expected) << c.start << "," << c.len;
    EXPECT_TRUE(s.Substr(3, 1) == Str()) << "empty results are null";
    EXPECT_TRUE(Str().Substr(0, 5) == Str());
}

// The source often lies inside the string's own block, so releasing or moving that block before
// the bytes are copied would read freed memory. Appending data() + 4 to "elloello" adds its second
// half, "ello".
TEST(Str, AssignAndAppendSurviveAliasing)
{
    Str s("hello");
    s = s.data() + 1;
    EXPECT_STREQ(s.data(), "ello");
    s += s;
    EXPECT_STREQ(s.data(), "elloello");
    s += s.data() + 4;
    EXPECT_STREQ(s.data(), "elloelloello");
    const Str& alias = s;
    s = alias;
    EXPECT_STREQ(s.data(), "elloelloello");

    Str null;
    null += "x";
    EXPECT_STREQ(null.data(), "x");
    Str target;
    target += OneByteBlock();
    EXPECT_TRUE(target == OneByteBlock()) << "appending to null takes the assignment";
    Str kept("a");
    // Appending a null pointer changes nothing, so the chain that follows builds "abc" from "a",
    // "b" and "c".
    kept += static_cast<const char*>(nullptr);
    kept.Append("b") << Str("c");
    EXPECT_STREQ(kept.data(), "abc");
    EXPECT_STREQ((Str("ab") + Str("cd")).data(), "abcd");
}

// Output is limited to 2047 characters. Exactly 2047 returns 2047, while 2048 returns -1; the
// 5000-character case shows that the cut text is still stored.
TEST(Str, PrintfCutsLongOutputAndReturnsNegative)
{
    std::string longText(5000, 'x');
    Str s;
    int count = s.printf("%s", longText.c_str());
    EXPECT_LT(count, 0);
    EXPECT_EQ(s.Length(), 2047);

    EXPECT_EQ(s.printf("%d-%s", 42, "ok"), 5);
    EXPECT_STREQ(s.data(), "42-ok");
    // The argument points at the string's current text, so the result must be formatted before
    // that text is replaced.
    s.printf("[%s]", s.data());
    EXPECT_STREQ(s.data(), "[42-ok]") << "the string itself may be an argument";
    EXPECT_EQ(s.printf("%s", std::string(2047, 'y').c_str()), 2047);
    EXPECT_EQ(s.printf("%s", std::string(2048, 'y').c_str()), -1);
}

TEST(Str, CaseSeparatorsAndSearch)
{
    Str s("Mixed Case 1\\dir\\file");
    // Conversions run on temporary copies, leaving s unchanged for the next check.
    EXPECT_STREQ(Str(s).toUpper().data(), "MIXED CASE 1\\DIR\\FILE");
    EXPECT_STREQ(Str(s).toLower().data(), "mixed case 1\\dir\\file");
    EXPECT_STREQ(Str(s).toDirSeparator().data(), "Mixed Case 1/dir/file");

    struct Case {
        const char* start;
        const char* expected;
    };
    // A separator is added only if the text does not already end in one. A null string stays null
    // instead of becoming "/".
    const Case separators[] = {{"dir", "dir/"}, {"dir/", "dir/"}, {nullptr, ""}};
    for (const Case& c : separators)
        EXPECT_STREQ(Str(c.start).appendDirSeparator().data(), c.expected);
    EXPECT_TRUE(Str().appendDirSeparator() == Str());

    Str path("a/b/c.d");
    EXPECT_EQ(path.first('/'), 1);
    EXPECT_EQ(path.last('/'), 3);
    EXPECT_EQ(path.first('x'), -1);
    EXPECT_EQ(Str().last('/'), -1);
    EXPECT_EQ(path[4], 'c');
    // The index operator gives write access to the stored character, with no copy in between.
    path[4] = 'C';
    EXPECT_STREQ(path.data(), "a/b/C.d");
}

// The form is a 16-bit length, low byte first, then the text and a terminator, so "abc" takes 2 +
// 3 + 1 = 6 bytes. Both empty forms write the same three zero bytes, so the difference between
// them does not survive saving. FileSize must agree with what Write produces.
TEST(Str, WritesTheStreamForm)
{
    struct Case {
        Str value;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {Str(), {0, 0, 0}},
        {OneByteBlock(), {0, 0, 0}},
        {Str("abc"), {3, 0, 'a', 'b', 'c', 0}},
    };
    for (const Case& c : cases) {
        FILE* file = std::tmpfile();
        ASSERT_TRUE(c.value.Write(file));
        EXPECT_EQ(Contents(file), c.bytes);
        EXPECT_EQ(c.value.FileSize(), static_cast<int>(c.bytes.size()));
        std::fclose(file);
    }

    // 65535 is the largest value the 16-bit length can hold, stored as FF FF.
    std::string longest(65535, 'q');
    FILE* file = std::tmpfile();
    ASSERT_TRUE(Str(longest.c_str()).Write(file));
    std::vector<unsigned char> bytes = Contents(file);
    ASSERT_EQ(bytes.size(), 65535u + 3);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    // Contents leaves the file at its end, so reading must start over from the beginning.
    std::rewind(file);
    Str back;
    ASSERT_TRUE(back.Read(file));
    EXPECT_EQ(back.Length(), 65535);
    std::fclose(file);
}

// 65536 needs a seventeenth bit; its low 16 bits are zero and would describe an empty string. The
// length is therefore refused before the first byte goes out.
TEST(Str, RefusesToWriteWhatTheLengthFieldCannotHold)
{
    std::string tooLong(65536, 'q');
    FILE* file = std::tmpfile();
    EXPECT_FALSE(Str(tooLong.c_str()).Write(file));
    EXPECT_TRUE(Contents(file).empty()) << "nothing is written";
    std::fclose(file);
}

TEST(Str, ReadForcesTheTerminatorAndKeepsTheStringOnFailure)
{
    // The byte after the text should be a NUL; a damaged file holds 'X'.
    FILE* damaged = FileWith({3, 0, 'a', 'b', 'c', 'X', 'r', 'e', 's', 't'});
    Str s("old");
    ASSERT_TRUE(s.Read(damaged));
    EXPECT_STREQ(s.data(), "abc");
    // Two length bytes, three text bytes and the terminator make 6, so the following "rest" is
    // left for the next reader.
    EXPECT_EQ(std::ftell(damaged), 6);
    std::fclose(damaged);

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        long consumed;
    };
    // A wrong terminator is accepted, but an absent one fails the read. The bytes taken are not
    // given back: in "text cut short" the two length bytes and two characters leave the position
    // at 4.
    const Case failures[] = {
        {"empty string without its terminator", {0, 0}, 2},
        {"one length byte", {5}, 1},
        {"text cut short", {5, 0, 'a', 'b'}, 4},
        {"terminator missing", {2, 0, 'a', 'b'}, 4},
        {"nothing", {}, 0},
    };
    for (const Case& c : failures) {
        FILE* file = FileWith(c.bytes);
        Str kept("kept");
        EXPECT_FALSE(kept.Read(file)) << c.what;
        EXPECT_STREQ(kept.data(), "kept") << c.what;
        EXPECT_EQ(std::ftell(file), c.consumed) << c.what;
        std::fclose(file);
    }
    EXPECT_FALSE(Str().Read(static_cast<FILE*>(nullptr)));

    // What Write makes of an empty string reads back as one, all three bytes.
    FILE* empty = FileWith({0, 0, 0, 'n', 'e', 'x', 't'});
    Str becomesEmpty("old");
    ASSERT_TRUE(becomesEmpty.Read(empty));
    EXPECT_EQ(becomesEmpty, Str());
    EXPECT_EQ(std::ftell(empty), 3);
    std::fclose(empty);
}

TEST(Str, StreamFormMatchesTheFileForm)
{
    MemStream out;
    ASSERT_TRUE(out.Create());
    ASSERT_TRUE(Str("abc").Write(&out));
    ASSERT_TRUE(Str().Write(&out));
    ASSERT_FALSE(Str(std::string(65536, 'q').c_str()).Write(&out));
    // The bytes are copied before Close, which releases the stream's own buffer. The refused long
    // string adds nothing, leaving 6 + 3 = 9 bytes.
    std::vector<unsigned char> written(out.Addr(), out.Addr() + out.Size());
    EXPECT_EQ(written, (std::vector<unsigned char>{3, 0, 'a', 'b', 'c', 0, 0, 0, 0}));
    out.Close();

    // A damaged terminator, an empty string (all three bytes), then a
    // string whose text runs past the end of the data.
    unsigned char bytes[] = {2, 0, 'h', 'i', 'X', 0, 0, 0, 9, 0, 'a', 'b'};
    MemStream in(sizeof bytes, bytes);
    ASSERT_TRUE(in.Open());
    Str s("old");
    ASSERT_TRUE(s.Read(&in));
    EXPECT_STREQ(s.data(), "hi");
    EXPECT_EQ(in.GetPos(), 5);
    EXPECT_TRUE(s.Read(&in));
    EXPECT_EQ(in.GetPos(), 8);
    EXPECT_EQ(s, Str());
    // A known value is put back so that the failing read, which claims 9 characters where 2
    // remain, can be seen to leave it alone.
    s = "hi";
    EXPECT_FALSE(s.Read(&in));
    EXPECT_STREQ(s.data(), "hi");
    EXPECT_FALSE(s.Read(static_cast<Stream*>(nullptr)));
}
