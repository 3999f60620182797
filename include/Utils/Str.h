#pragma once

#include <Utils/UtilsApi.h>

#include <cstdio>

class Stream;

// The string class shared by every library: a heap block holding the bytes and
// a terminating NUL, or a null pointer for the normal empty string.
//
// A null text and a one-byte block holding only the terminator both have
// length 0, but compare differently: a null string equals only a null string
// and sorts before every string that holds a block. Only `operator=("")`
// produces the one-byte block; construction from "" and copying an empty
// string give a null text.
//
// Every assignment and append allocates a fresh block of exactly the size
// needed; `Length()` counts the bytes on every call.
//
// On a stream a string is a 16-bit little-endian length L, then L bytes and a
// NUL (L + 3 bytes in all); an empty string is the three bytes 00 00 00.
class UTILS_API Str {
public:
    Str();
    Str(const char* s);
    Str(const Str& s);
    virtual ~Str();

    // The text, or a shared empty string (which must not be written) when null.
    virtual const char* data() const;
    virtual operator const char*() const;
    virtual operator char*();

    // Frees the text; the string becomes null.
    virtual void Empty();
    // n == 0 empties; a null string becomes n spaces; a shorter one is padded
    // with spaces to n; a longer one is cut to n in place.
    virtual void Resize(int n);
    virtual int Length() const;
    virtual int Len() const;
    // True when the length is 0 (null or the one-byte block).
    virtual bool IsEmpty() const;

    // Copies s; a null s leaves the string null, "" gives a one-byte block.
    virtual Str& operator=(const char* s);
    // Copies s's raw text, so an empty s (of either kind) makes this null.
    virtual Str& operator=(const Str& s);
    virtual Str operator+(const Str& s) const;
    // A null string takes operator=(s); otherwise a non-null s is appended
    // (appending "" still reallocates).
    virtual Str& operator+=(const char* s);
    // Appends s's raw text; an empty s changes nothing.
    virtual Str& operator+=(const Str& s);
    virtual Str& Append(const Str& s);
    virtual Str& operator<<(const Str& s);

    // Removes count bytes at pos when the whole range lies inside the string;
    // otherwise nothing changes.
    virtual void remove(int pos, int count);
    // Cuts the string at pos when pos < Length().
    virtual void remove(int pos);
    // Up to len bytes from start; an empty result for a null string, a start
    // outside [0, Length()) or len <= 0.
    virtual Str Substr(int start, int len) const;

    // No bounds check: i must lie in [0, Length()).
    virtual char operator[](int i) const;
    virtual char& operator[](int i);

    // Index of the first/last byte equal to c, or -1. The trail byte of a
    // double-byte character is never matched.
    virtual int first(char c) const;
    virtual int last(char c) const;

    // Byte-wise unsigned comparison; null sorts before any block.
    virtual bool operator==(const Str& s) const;
    virtual bool operator!=(const Str& s) const;
    virtual bool operator<(const Str& s) const;
    virtual bool operator<=(const Str& s) const;
    virtual bool operator>(const Str& s) const;
    virtual bool operator>=(const Str& s) const;

    // Comparisons with a character string compare against Str(s), so "" and
    // null both stand for the null string here.
    bool operator==(const char* s) const { return *this == Str(s); }
    bool operator!=(const char* s) const { return *this != Str(s); }
    bool operator<(const char* s) const { return *this < Str(s); }
    bool operator<=(const char* s) const { return *this <= Str(s); }
    bool operator>(const char* s) const { return *this > Str(s); }
    bool operator>=(const char* s) const { return *this >= Str(s); }

    // Single-byte characters are mapped with toupper/tolower; double-byte
    // characters are left as they are.
    virtual Str& toUpper();
    virtual Str& toLower();
    // Replaces every '\\' by '/'.
    virtual Str& toDirSeparator();
    // Appends '/' to a non-empty string that does not end in one.
    virtual Str& appendDirSeparator();

    // Formats at most 2047 characters and assigns them. Returns the number of
    // characters written, or a negative count when the output was cut.
    virtual int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Reads the stream form. Length 0 (the three bytes 00 00 00 that an empty
    // string writes) reads back as the null string. False (string unchanged)
    // when the length bytes are short or fewer than L + 1 bytes follow. The
    // byte after the text is always stored as the terminator, whatever the
    // stream held there.
    bool Read(FILE* file);
    bool Read(Stream* stream);
    // Writes the stream form; false when a part was short or the string is
    // 65536 bytes or longer (its length would not fit the 16-bit field).
    bool Write(FILE* file) const;
    bool Write(Stream* stream) const;
    // Bytes the stream form takes: Length() + 3.
    int FileSize() const;

private:
    // Takes ownership of a heap block made by new[] (or null).
    void Adopt(char* block);
    char* text;
};
