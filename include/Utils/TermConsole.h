#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/Console.h>

#include <termios.h>

// A console on the process's own terminal. While it exists the input
// terminal is in raw mode (no echo, no line buffering, Ctrl+C arriving as key
// 3); the destructor restores the settings it found. Output processing is
// left on, so a new line still returns the carriage.
//
// Keys are mapped to the console's codes: Enter to 13, the erase key (127)
// to 8, and the terminal's escape sequences of the cursor, Home, End, Insert
// and Delete keys (and Ctrl+Left/Right) to their 224-prefixed codes. An
// Escape with nothing after it within a short wait is the Escape key.
class UTILS_API TermConsole : public Console {
public:
    // Reads from inFd and writes to outFd (the standard streams by default).
    explicit TermConsole(int inFd = 0, int outFd = 1);
    ~TermConsole() override;

    char GetChar() override;
    void RawPutChar(char c) override;

    // True when the input is a terminal that was put into raw mode.
    bool IsRaw() const { return rawMode; }

protected:
    int inFd;
    int outFd;
    bool rawMode;
    struct termios savedSettings;
    // The scan code to hand out after a 224 prefix, or −1.
    int pendingCode;

    // Reads one byte; waits at most timeoutMs (−1 for ever). −1 when nothing
    // came or the input ended.
    int ReadByte(int timeoutMs);
    // Maps the rest of an escape sequence to a scan code; −2 when nothing
    // followed the Escape, −1 for a sequence of a key the console does not use.
    int ReadEscapeSequence();
};
