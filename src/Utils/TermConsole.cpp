#include <Utils/TermConsole.h>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the rest of an escape sequence may take to arrive. Terminals send
// a sequence in one write, so a lone Escape key is told apart by the pause.
constexpr int escapeWaitMs = 50;
// ReadEscapeSequence's result when nothing followed the Escape byte.
constexpr int loneEscape = -2;

// Scan codes after the 224 prefix.
constexpr int codeHome = 71;
constexpr int codeUp = 72;
constexpr int codeLeft = 75;
constexpr int codeRight = 77;
constexpr int codeEnd = 79;
constexpr int codeDown = 80;
constexpr int codeInsert = 82;
constexpr int codeDelete = 83;
constexpr int codeCtrlLeft = 115;
constexpr int codeCtrlRight = 116;

// Final letter of "ESC [ ... X" or "ESC O X"; ctrl for a modifier of 5 (Ctrl).
int CodeForLetter(int letter, bool ctrl)
{
    switch (letter) {
    case 'A':
        return codeUp;
    case 'B':
        return codeDown;
    case 'C':
        return ctrl ? codeCtrlRight : codeRight;
    case 'D':
        return ctrl ? codeCtrlLeft : codeLeft;
    case 'H':
        return codeHome;
    case 'F':
        return codeEnd;
    default:
        return -1;
    }
}

// Number of "ESC [ n ~".
int CodeForTilde(int n)
{
    switch (n) {
    case 1:
    case 7:
        return codeHome;
    case 2:
        return codeInsert;
    case 3:
        return codeDelete;
    case 4:
    case 8:
        return codeEnd;
    default:
        return -1;
    }
}

} // namespace

TermConsole::TermConsole(int aInFd, int aOutFd) : inFd(aInFd), outFd(aOutFd), rawMode(false), pendingCode(-1)
{
    if (isatty(inFd) && tcgetattr(inFd, &savedSettings) == 0) {
        struct termios raw = savedSettings;
        // No echo, no line editing by the terminal, Ctrl+C as a key; Enter
        // still arrives as '\n' (ICRNL) and output processing stays on.
        raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        rawMode = tcsetattr(inFd, TCSANOW, &raw) == 0;
    }
}

TermConsole::~TermConsole()
{
    if (rawMode)
        tcsetattr(inFd, TCSANOW, &savedSettings);
}

int TermConsole::ReadByte(int timeoutMs)
{
    struct pollfd p = {inFd, POLLIN, 0};
    for (;;) {
        int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        unsigned char c;
        ssize_t n = read(inFd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1 ? c : -1;
    }
}

int TermConsole::ReadEscapeSequence()
{
    int introducer = ReadByte(escapeWaitMs);
    if (introducer < 0)
        return loneEscape;
    if (introducer == 'O')
        return CodeForLetter(ReadByte(escapeWaitMs), false);
    if (introducer != '[')
        return -1;
    // Parameters: digits and ';' up to the final byte (bounded, so a broken
    // sequence cannot keep the reader here).
    int params[2] = {0, 0};
    int count = 0;
    for (int i = 0; i < 16; ++i) {
        int c = ReadByte(escapeWaitMs);
        if (c < 0)
            return -1;
        if (c >= '0' && c <= '9') {
            if (count < 2 && params[count] < 1000)
                params[count] = params[count] * 10 + (c - '0');
            continue;
        }
        if (c == ';') {
            ++count;
            continue;
        }
        if (c == '~')
            return CodeForTilde(params[0]);
        return CodeForLetter(c, count >= 1 && params[1] == 5);
    }
    return -1;
}

char TermConsole::GetChar()
{
    if (pendingCode >= 0) {
        char code = static_cast<char>(pendingCode);
        pendingCode = -1;
        return code;
    }
    for (;;) {
        int c = ReadByte(-1);
        if (c < 0)
            return 27; // input ended: Escape ends any reading loop
        if (c == '\n' || c == '\r')
            return 13;
        if (c == 127)
            return 8;
        if (c != 27)
            return static_cast<char>(c);
        int code = ReadEscapeSequence();
        if (code == loneEscape)
            return 27;
        if (code < 0)
            continue; // a sequence of a key the console does not use
        pendingCode = code;
        return static_cast<char>(224);
    }
}

void TermConsole::RawPutChar(char c)
{
    for (;;) {
        ssize_t n = write(outFd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}
