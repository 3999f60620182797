/*
 * Gives the message generator a fixed class ID, which IsA matches exactly, and a CheckMessages
 * that does nothing when called.
 */
#include <Utils/Message.h>

namespace {

constexpr ClassID kGeneratorID = MakeClassID("MGN", 0);

} // namespace

Message::~Message() = default;

MessageGenerator::MessageGenerator() = default;
MessageGenerator::~MessageGenerator() = default;

ClassID MessageGenerator::GetClassID() const
{
    return kGeneratorID;
}

bool MessageGenerator::IsA(ClassID id) const
{
    return id == kGeneratorID;
}

void MessageGenerator::CheckMessages(Application*) {}
