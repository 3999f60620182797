/*
 * Edits one line of text in memory and mirrors each change on a terminal with plain characters and
 * backspaces. GetLine clears the line, shows the prompt and turns keys into insertions, cursor
 * moves, deletions or history recalls until the line is accepted or abandoned. The methods share
 * line, cursor and length, and keep 0 <= cursor <= length with a zero after the last character.
 * Input and echo pass through GetChar and RawPutChar, while GfxConsole moves the cursor without
 * echo.
 */
#include <Utils/Console.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

Console::Console() : cursor(0), length(0), promptLen(0), insertMode(1)
{
    std::memset(delimiters, 0, sizeof(delimiters));
    std::memset(prompt, 0, sizeof(prompt));
    std::memset(line, 0, sizeof(line));
    delimiters[0] = ' ';
}

Console::~Console() {}

void Console::SetDelimiters(const char* s)
{
    // A text of more than 19 characters is ignored whole, and the previous set stays in force.
    if (!s || std::strlen(s) > 19)
        return;
    std::strcpy(delimiters, s);
}

void Console::SetPrompt(const char* s)
{
    if (!s || std::strlen(s) > 9)
        return;
    std::strcpy(prompt, s);
    promptLen = static_cast<int>(std::strlen(prompt));
}

void Console::PutChar(char c)
{
    switch (c) {
    // These control codes are dropped because none fills exactly one screen cell, which the
    // backspace counting relies on.
    case 7:
    case 9:
    case 11:
    case 12:
    case 13:
        return;
    case 8:
        // Handled before the length limit, so a full line can still shrink.
        if (cursor > 0) {
            CursorLeft();
            Delete();
        }
        return;
    case 10:
        // Newline empties the line in memory but leaves the text already on screen.
        ClearCurLine();
        RawPutChar('\n');
        return;
    default:
        break;
    }
    if (cursor >= maxLineLength)
        return;
    if (insertMode) {
        Insert(c);
        return;
    }
    // In overwrite mode the length grows only when the cursor stands at the end.
    line[cursor] = c;
    if (cursor == length) {
        ++length;
        line[length] = 0;
    }
    RawPutChar(c);
    ++cursor;
}

void Console::Print(const char* s)
{
    if (!s)
        return;
    while (*s)
        PutChar(*s++);
}

void Console::RawPrint(const char* s)
{
    if (!s)
        return;
    while (*s)
        RawPutChar(*s++);
}

void Console::printf(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Output is cut at 2047 characters. It then goes through Print, so it is edited into the
    // current line like typed text.
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0)
        return;
    Print(buffer);
}

void Console::Insert(char c)
{
    if (length >= maxLineLength)
        return;
    std::memmove(line + cursor + 1, line + cursor, length - cursor);
    line[cursor] = c;
    ++length;
    line[length] = 0;
    // The tail is reprinted from the new character on. Inserting 'b' into "ac" at cursor 1 prints
    // "bc", then one backspace puts the terminal just after the 'b'.
    for (int i = cursor; i < length; ++i)
        RawPutChar(line[i]);
    // Back to just after the inserted character.
    for (int i = length; i > cursor + 1; --i)
        RawPutChar(8);
    ++cursor;
}

void Console::Delete()
{
    if (cursor >= length)
        return;
    std::memmove(line + cursor, line + cursor + 1, length - cursor - 1);
    --length;
    line[length] = 0;
    for (int i = cursor; i < length; ++i)
        RawPutChar(line[i]);
    // Blank the old last character, then return to the cursor.
    RawPutChar(' ');
    // The blank adds one cell to walk back over: deleting 'b' from "abc" prints "c" and a blank,
    // then two backspaces return to cursor 1.
    for (int i = length + 1; i > cursor; --i)
        RawPutChar(8);
}

void Console::DelLine()
{
    End();
    // A backspace removes the character left of the cursor, hence the End first. The loop counts a
    // copy because length shrinks with each step.
    for (int n = length; n > 0; --n)
        PutChar(8);
}

void Console::Home()
{
    while (cursor > 0)
        CursorLeft();
}

void Console::End()
{
    while (cursor < length)
        CursorRight();
}

void Console::CursorLeft()
{
    if (cursor > 0) {
        RawPutChar(8);
        --cursor;
    }
}

void Console::CursorRight()
{
    if (cursor < length) {
        // Printing the character again moves the terminal cursor right without changing what is
        // shown.
        RawPutChar(line[cursor]);
        ++cursor;
    }
}

bool Console::IsDelimiter(char c) const
{
    return c == 0 || std::strchr(delimiters, c) != nullptr;
}

void Console::WordLeft()
{
    if (cursor == 0)
        return;
    // This first step lets a cursor already at the start of a word go on to the previous one.
    CursorLeft();
    while (cursor > 0 && IsDelimiter(line[cursor]))
        CursorLeft();
    while (cursor > 0 && !IsDelimiter(line[cursor]))
        CursorLeft();
    if (cursor == 0)
        return;
    // The loop stopped on the delimiter before the word, so one step right lands on its first
    // character.
    CursorRight();
}

void Console::WordRight()
{
    while (cursor < length && !IsDelimiter(line[cursor]))
        CursorRight();
    while (cursor < length && IsDelimiter(line[cursor]))
        CursorRight();
}

void Console::ClearCurLine()
{
    cursor = 0;
    length = 0;
    line[0] = 0;
}

bool Console::GetLine(char* buffer, int size)
{
    // One past the newest entry: the first step back recalls the newest, and the first step
    // forward wraps to the oldest.
    int h = history.count;
    ClearCurLine();
    RawPrint(prompt);
    for (;;) {
        // Unsigned, so that 224 matches its case even where char is signed.
        unsigned char key = static_cast<unsigned char>(GetChar());
        switch (key) {
        case 8:
            PutChar(8);
            break;
        case 3:
            DelLine();
            break;
        case 13:
            if (buffer && size > 0) {
                // Leaves room for the zero: a length of 10 with size 8 copies 7 characters.
                int n = length < size - 1 ? length : size - 1;
                std::memcpy(buffer, line, n);
                buffer[n] = 0;
            }
            // Must come before PutChar(10), which clears the line. The history gets the text even
            // if the caller's buffer was null or too short.
            history.AddLine(line);
            PutChar(10);
            return true;
        case 27:
            DelLine();
            return false;
        // Either value announces an extended key, whose own code comes with the next read.
        case 0:
        case 224: {
            unsigned char code = static_cast<unsigned char>(GetChar());
            switch (code) {
            case 71:
                Home();
                break;
            case 72:
                if (history.count > 0) {
                    if (--h < 0)
                        h = history.count - 1;
                    DelLine();
                    Print(history.GetLine(h));
                }
                break;
            case 75:
                CursorLeft();
                break;
            case 77:
                CursorRight();
                break;
            case 79:
                End();
                break;
            case 80:
                if (history.count > 0) {
                    if (++h >= history.count)
                        h = 0;
                    DelLine();
                    Print(history.GetLine(h));
                }
                break;
            case 82:
                insertMode = !insertMode;
                break;
            case 83:
                Delete();
                break;
            case 115:
                WordLeft();
                break;
            case 116:
                WordRight();
                break;
            default:
                break;
            }
            break;
        }
        default:
            PutChar(static_cast<char>(key));
            break;
        }
    }
}

char Console::GetChar()
{
    int c = std::fgetc(stdin);
    // End of input acts as Escape, so GetLine returns false instead of looping for ever.
    return c == EOF ? 27 : static_cast<char>(c);
}

void Console::RawPutChar(char c)
{
    std::fputc(c, stdout);
    // Without the flush, cursor moves and echo could stay in the buffer until a newline.
    std::fflush(stdout);
}

GfxConsole::GfxConsole() : drawState(0) {}

GfxConsole::~GfxConsole() {}

// Nothing is echoed, but the cursor still moves: Home, End, DelLine and the
// word jumps loop on the cursor position and would never end otherwise.
void GfxConsole::CursorLeft()
{
    if (cursor > 0)
        --cursor;
}

void GfxConsole::CursorRight()
{
    if (cursor < length)
        ++cursor;
}
