/*
 * Keeps a zero-terminated text in one heap block that the string owns, or in no block at all,
 * which counts as empty. No length is stored, so Length measures the text with strlen each time.
 * Assignment and appending build the new block first and then pass it to Adopt, which frees the
 * old one. The FILE and Stream versions of Read and Write share one record: a two-byte length, the
 * text and its terminator.
 */
#include <Utils/Str.h>
#include <Utils/Stream.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

// Returned for a null text; callers must not write it.
char sharedEmpty[1] = {0};

constexpr int kPrintfBufferSize = 2048;
// The largest length that two bytes can hold. Both Write methods refuse longer text before they
// write anything.
constexpr int kMaxStoredLength = 65535;

// The library works in a single-byte code page, so no byte starts a
// double-byte character; the string operations that skip such pairs keep the
// check in one place.
bool IsLeadByte(unsigned char)
{
    return false;
}

// Copies exactly length bytes and adds the terminator itself, so s need not end there; Substr uses
// this to cut from the middle. The caller owns the block and must free it with delete[].
char* CopyBlock(const char* s, size_t length)
{
    char* block = new char[length + 1];
    std::memcpy(block, s, length);
    block[length] = '\0';
    return block;
}

// -1, 0 or 1 by the rule that a null text sorts before every block.
int Compare(const char* a, const char* b)
{
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    // strcmp compares as unsigned char.
    int result = std::strcmp(a, b);
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
    return (result > 0) - (result < 0);
}

} // namespace

Str::Str() : text(nullptr) {}

Str::Str(const char* s) : text(nullptr)
{
    // An empty source leaves text null and allocates nothing. Assignment differs: it gives an
    // empty but non-null source a one-byte block.
    if (s && *s)
        text = CopyBlock(s, std::strlen(s));
}

Str::Str(const Str& s) : text(nullptr)
{
    if (s.text && *s.text)
        text = CopyBlock(s.text, std::strlen(s.text));
}

Str::~Str()
{
    delete[] text;
}

// Takes ownership of block, which must come from new[] or be null. The old text is gone
// afterwards, so callers copy what they need from it first.
void Str::Adopt(char* block)
{
    delete[] text;
    text = block;
}

const char* Str::data() const
{
    return text ? text : sharedEmpty;
}

Str::operator const char*() const
{
    return text ? text : sharedEmpty;
}

Str::operator char*()
{
    return text ? text : sharedEmpty;
}

void Str::Empty()
{
    Adopt(nullptr);
}

// Pads with spaces or cuts to n characters; a negative n changes nothing. "abc" resized to 5 gets
// a new block with two spaces added, while resized to 2 it becomes "ab" in the same block.
void Str::Resize(int n)
{
    if (n < 0)
        return;
    if (n == 0) {
        Empty();
        return;
    }
    int length = Length();
    if (!text || length < n) {
        char* block = new char[n + 1];
        if (length > 0)
            std::memcpy(block, text, length);
        std::memset(block + length, ' ', n - length);
        block[n] = '\0';
        Adopt(block);
        return;
    }
    text[n] = '\0';
}

int Str::Length() const
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

int Str::Len() const
{
    return Length();
}

bool Str::IsEmpty() const
{
    return Length() <= 0;
}

Str& Str::operator=(const char* s)
{
    // s may point into this string's own block: copy before freeing.
    Adopt(s ? CopyBlock(s, std::strlen(s)) : nullptr);
    return *this;
}

Str& Str::operator=(const Str& s)
{
    return operator=(s.text);
}

Str Str::operator+(const Str& s) const
{
    Str result(*this);
    result += s;
    return result;
}

Str& Str::operator+=(const char* s)
{
    if (!text)
        return operator=(s);
    if (!s)
        return *this;
    size_t oldLength = std::strlen(text);
    size_t addLength = std::strlen(s);
    // s may be this string's own text, so both parts are copied before Adopt frees the old block.
    // Doubling "ab" takes 2 + 2 + 1 = 5 bytes.
    char* block = new char[oldLength + addLength + 1];
    std::memcpy(block, text, oldLength);
    std::memcpy(block + oldLength, s, addLength + 1);
    Adopt(block);
    return *this;
}

Str& Str::operator+=(const Str& s)
{
    return operator+=(s.text);
}

Str& Str::Append(const Str& s)
{
    return operator+=(s.text);
}

Str& Str::operator<<(const Str& s)
{
    return operator+=(s.text);
}

// Closes the gap in place. For "abcdef" with pos 1 and count 2, the last 6 - 1 - 2 + 1 = 4 bytes
// move down, terminator included, which leaves "adef".
void Str::remove(int pos, int count)
{
    if (pos < 0 || count < 0 || !text)
        return;
    int length = Length();
    // A range that runs past the end is refused whole, not clipped. Subtracting count avoids a sum
    // of pos and count that could overflow.
    if (pos > length - count)
        return;
    std::memmove(text + pos, text + pos + count, length - pos - count + 1);
}

void Str::remove(int pos)
{
    if (pos < 0 || !text)
        return;
    if (pos < Length())
        text[pos] = '\0';
}

Str Str::Substr(int start, int len) const
{
    Str result;
    int length = Length();
    if (!text || start < 0 || start >= length || len <= 0)
        return result;
    // Clips len to what is left: "hello" from 3 with len 10 gives 2 characters, "lo".
    int count = len < length - start ? len : length - start;
    result.text = CopyBlock(text + start, count);
    return result;
}

char Str::operator[](int i) const
{
    return data()[i];
}

char& Str::operator[](int i)
{
    return (text ? text : sharedEmpty)[i];
}

int Str::first(char c) const
{
    if (!text)
        return -1;
    for (int i = 0; text[i]; ++i) {
        if (IsLeadByte(static_cast<unsigned char>(text[i]))) {
            if (!text[i + 1])
                break;
            ++i;
            continue;
        }
        if (text[i] == c)
            return i;
    }
    return -1;
}

// Scans forward and keeps the latest match, because double-byte pairs can only be told apart when
// read from the start.
int Str::last(char c) const
{
    if (!text)
        return -1;
    int found = -1;
    for (int i = 0; text[i]; ++i) {
        if (IsLeadByte(static_cast<unsigned char>(text[i]))) {
            if (!text[i + 1])
                break;
            ++i;
            continue;
        }
        if (text[i] == c)
            found = i;
    }
    return found;
}

bool Str::operator==(const Str& s) const
{
    return Compare(text, s.text) == 0;
}

bool Str::operator!=(const Str& s) const
{
    return Compare(text, s.text) != 0;
}

bool Str::operator<(const Str& s) const
{
    return Compare(text, s.text) < 0;
}

bool Str::operator<=(const Str& s) const
{
    return Compare(text, s.text) <= 0;
}

bool Str::operator>(const Str& s) const
{
    return Compare(text, s.text) > 0;
}

bool Str::operator>=(const Str& s) const
{
    return Compare(text, s.text) >= 0;
}

namespace {

// Maps every single-byte character; a lead byte of a double-byte character
// is skipped together with the byte after it.
void MapSingleByteChars(char* text, int (*map)(int))
{
    if (!text)
        return;
    for (int i = 0; text[i]; ++i) {
        // toupper and tolower accept only unsigned char values or EOF, so a negative char must be
        // converted first.
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(byte)) {
            if (!text[i + 1])
                break;
            ++i;
            continue;
        }
        text[i] = static_cast<char>(map(byte));
    }
}

} // namespace

Str& Str::toUpper()
{
    MapSingleByteChars(text, [](int c) { return std::toupper(c); });
    return *this;
}

Str& Str::toLower()
{
    MapSingleByteChars(text, [](int c) { return std::tolower(c); });
    return *this;
}

Str& Str::toDirSeparator()
{
    if (!text)
        return *this;
    for (char* p = text; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    return *this;
}

// Empty text stays empty, so it never turns into the root path "/". A trailing backslash is not
// seen as a separator, so call toDirSeparator first.
Str& Str::appendDirSeparator()
{
    int length = Length();
    if (length > 0 && text[length - 1] != '/')
        operator+=("/");
    return *this;
}

// Formats into a fixed buffer, then assigns. Up to 2047 characters fit; a longer result is stored
// cut to 2047 and reported as -1. A null format empties the string and returns 0.
int Str::printf(const char* format, ...)
{
    char buffer[kPrintfBufferSize];
    if (!format) {
        operator=("");
        return 0;
    }
    va_list args;
    va_start(args, format);
    int count = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (count < 0) {
        // An encoding error leaves the buffer undefined.
        buffer[0] = '\0';
    } else if (count >= kPrintfBufferSize) {
        // vsnprintf reports the length it needed; callers learn of a cut from
        // a negative count.
        count = -1;
    }
    // The arguments may have pointed into this string: assign only now.
    operator=(buffer);
    return count;
}

namespace {

// Low byte first, whatever the byte order of the machine: 300 is stored as 2C 01, and DecodeLength
// gets back 44 + 256.
void EncodeLength(int length, unsigned char out[2])
{
    out[0] = static_cast<unsigned char>(length & 0xFF);
    out[1] = static_cast<unsigned char>((length >> 8) & 0xFF);
}

int DecodeLength(const unsigned char in[2])
{
    return in[0] | (in[1] << 8);
}

} // namespace

// The current text is replaced only after the whole record has been read. A failed read leaves it
// unchanged, though the file position may have moved.
bool Str::Read(FILE* file)
{
    if (!file)
        return false;
    unsigned char lengthBytes[2];
    if (std::fread(lengthBytes, 1, 2, file) != 2)
        return false;
    int length = DecodeLength(lengthBytes);
    if (length == 0) {
        // An empty string is written as 00 00 00: take its terminator too, so
        // that what Write produced reads back and the stream stays in step.
        unsigned char terminator;
        if (std::fread(&terminator, 1, 1, file) != 1)
            return false;
        Empty();
        return true;
    }
    char* block = new char[length + 1];
    if (std::fread(block, 1, length + 1, file) != static_cast<size_t>(length) + 1) {
        delete[] block;
        return false;
    }
    // Ends the block whatever the last stored byte was, since Length depends on a terminator.
    block[length] = '\0';
    Adopt(block);
    return true;
}

bool Str::Write(FILE* file) const
{
    if (!file)
        return false;
    int length = Length();
    if (length > kMaxStoredLength)
        return false;
    unsigned char lengthBytes[2];
    EncodeLength(length, lengthBytes);
    if (std::fwrite(lengthBytes, 1, 2, file) != 2)
        return false;
    return std::fwrite(data(), 1, length + 1, file) == static_cast<size_t>(length) + 1;
}

bool Str::Read(Stream* stream)
{
    if (!stream)
        return false;
    unsigned char lengthBytes[2];
    if (stream->Read(lengthBytes, 2) != 2)
        return false;
    int length = DecodeLength(lengthBytes);
    // Refuse a length that runs past the chunk (or the data) before allocating.
    if (length + 1 > stream->BytesLeft())
        return false;
    if (length == 0) {
        unsigned char terminator;
        if (stream->Read(&terminator, 1) != 1)
            return false;
        Empty();
        return true;
    }
    char* block = new char[length + 1];
    if (stream->Read(block, length + 1) != length + 1) {
        delete[] block;
        return false;
    }
    block[length] = '\0';
    Adopt(block);
    return true;
}

bool Str::Write(Stream* stream) const
{
    if (!stream)
        return false;
    int length = Length();
    if (length > kMaxStoredLength)
        return false;
    unsigned char lengthBytes[2];
    EncodeLength(length, lengthBytes);
    if (stream->Write(lengthBytes, 2) != 2)
        return false;
    return stream->Write(data(), length + 1) == length + 1;
}

// Two length bytes and the terminator come on top of the text: "abc" takes 6 bytes, an empty
// string 3.
int Str::FileSize() const
{
    return Length() + 3;
}
