#pragma once

#include <Utils/UtilsApi.h>

// The last 20 lines typed at a console, oldest first.
class UTILS_API History {
public:
    static constexpr int maxLines = 20;
    static constexpr int lineSize = 256; // a line holds at most 255 characters

    int count;
    char lines[maxLines][lineSize];

    History();

    // Appends s (cut to 255 characters); with 20 lines the oldest is dropped.
    // A null s is ignored.
    void AddLine(const char* s);
    // Line i (0 the oldest); −1 the newest. Null when there is no such line.
    const char* GetLine(int i) const;
};
