/*
 * Supplies defaults that free nothing, match no class and clone to null.
 */
#include <Utils/Base.h>

Base::~Base()
{
    FreeThis();
}

void Base::FreeAll() {}

bool Base::IsA(ClassID) const
{
    return false;
}

Base* Base::Clone() const
{
    return nullptr;
}

void Base::FreeThis() {}
