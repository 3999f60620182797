/*
 * Keeps the latest lines in a fixed array, oldest first.
 */
#include <Utils/CommandHistory.h>

#include <cstring>

namespace {

// Copies at most lineSize − 1 characters and terminates: longer texts are cut.
void CopyLine(char* dest, const char* s)
{
    size_t n = strnlen(s, History::lineSize - 1);
    std::memcpy(dest, s, n);
    dest[n] = 0;
}

} // namespace

History::History() : count(0)
{
    std::memset(lines, 0, sizeof(lines));
}

void History::AddLine(const char* s)
{
    if (!s)
        return;
    if (count < maxLines) {
        CopyLine(lines[count], s);
        ++count;
        return;
    }
    std::memmove(lines[0], lines[1], sizeof(lines[0]) * (maxLines - 1));
    CopyLine(lines[maxLines - 1], s);
}

const char* History::GetLine(int i) const
{
    // −1 asks for the newest line; with an empty history it stays −1 and gives null.
    if (i == -1)
        i = count - 1;
    if (i < 0 || i >= count)
        return nullptr;
    return lines[i];
}
