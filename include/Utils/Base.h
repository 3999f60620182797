#pragma once

#include <Utils/UtilsApi.h>

#include <cstdint>

// A class id: three ASCII letters in the low three bytes (the first letter in
// the lowest byte) naming a family, and a number 0-255 in the high byte that
// tells the classes of the family apart; number 0 is the family's base class.
using ClassID = uint32_t;

constexpr ClassID MakeClassID(const char* letters, unsigned number)
{
    return static_cast<ClassID>(static_cast<unsigned char>(letters[0])) |
           static_cast<ClassID>(static_cast<unsigned char>(letters[1])) << 8 |
           static_cast<ClassID>(static_cast<unsigned char>(letters[2])) << 16 |
           static_cast<ClassID>(number & 0xFFu) << 24;
}
// The three letters of a class id (the id with its number byte cleared).
constexpr ClassID ClassIDLetters(ClassID id)
{
    return id & 0x00FFFFFFu;
}
constexpr unsigned ClassIDNumber(ClassID id)
{
    return id >> 24;
}

static_assert(MakeClassID("WIN", 2) == 0x024E4957u);

// Root of every persistent or factory-made object.
//
// Constructors leave an object empty and usable. FreeThis() is each class's
// own release of what it owns; destructors call it, so it must leave the object
// empty (a second call does nothing). FreeAll() empties the whole object and
// leaves it reusable.
class UTILS_API Base {
public:
    Base() = default;
    virtual ~Base();

    virtual void FreeAll();
    virtual ClassID GetClassID() const = 0;
    // True when the object's class is `id` or derives from the class with that
    // id. False by default.
    virtual bool IsA(ClassID id) const;
    // A new deep copy owned by the caller, or null when the class cannot be
    // cloned (the default).
    virtual Base* Clone() const;

private:
    virtual void FreeThis();
};
