/*
 * Keeps a scrollback of text lines and an editable command line, and draws both upward from the
 * bottom of a rectangle. HandleInput turns key state into edits, cursor moves and calls to
 * KeyPressed; a newline there copies the line to the scrollback, may store it in the history and
 * runs it. Output enters through Print, which splits it into lines for AddLine. The prompt shares
 * one buffer with the command, so the cursor has to stay between promptLength and CommandLength().
 * Lines are stored unwrapped and cut to the column count only when drawn.
 */
#include "Game/Console/GameConsole.h"
#include "Game/Script/ScriptOutput.h"
#include <Input/InputSystem.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/WindowSystem.h>
#include <Vexo/Font.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Character size in pixels for a console without a font, so that rows and columns can still be
// worked out.
constexpr int kFallbackCharWidth = 7;
constexpr int kFallbackCharHeight = 14;

// The caller owns the copy and frees it with delete[]. The text need not be terminated at length,
// which lets Print pass pieces of a longer string.
char* CopyText(const char* text, int length)
{
    char* copy = new char[static_cast<size_t>(length) + 1];
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

// A character the command line takes: printable ASCII but the backquote,
// which opens and closes the console.
bool IsTypable(char c)
{
    return c >= 32 && c <= 126 && c != '`';
}

bool ControlHeld()
{
    InputSystem* input = InputSystem::instance;
    return input && (input->KeyDown(KEY_LCTRL) || input->KeyDown(KEY_RCTRL));
}

// The system clipboard, through the window system; nothing without one.
bool WindowSystemClipboard(Str& text)
{
    WindowSystem* windows = WindowSystem::instance.get();
    return windows && windows->GetClipboardText(text);
}

} // namespace

GameConsole::GameConsole(Font* consoleFont)
    : cursorGlyph("_"), font(consoleFont), delimiters(" "), prompt("> ")
{
    // Must be set before ClearCommandLine, which copies this many bytes of the prompt and puts the
    // cursor behind them.
    promptLength = prompt.Length();
    SetRowsCols(80, 25, true);
    ClearCommandLine();
    clipboard = WindowSystemClipboard;
}

GameConsole::~GameConsole()
{
    for (int i = 0; i < lineCount; ++i)
        delete[] lines[i];
}

int GameConsole::LineHeight() const
{
    return (font ? font->GetCharHeight() : kFallbackCharHeight) + kLineGap;
}

int GameConsole::CharWidth() const
{
    const int w = font ? font->GetCharWidth() + font->GetSpacing() : kFallbackCharWidth;
    // Never below 1, because SetSize divides by it.
    return std::max(w, 1);
}

void GameConsole::SetPos(int x, int y)
{
    posX = x;
    posY = y;
}

// With reformat the pixel size decides rows and columns: 640 pixels without a font give 640 / 7 =
// 91 columns. Without it the old wrapping stays. SetRowsCols goes the other way, from characters
// to pixels.
void GameConsole::SetSize(int w, int h, bool reformat)
{
    width = w;
    height = h;
    if (reformat) {
        // A tiny or negative window still leaves one row and one column.
        rows = std::max(1, h / LineHeight());
        columns = std::max(1, w / CharWidth());
    }
}

void GameConsole::SetRowsCols(int r, int c, bool resize)
{
    rows = std::max(1, r);
    columns = std::max(1, c);
    if (resize) {
        height = LineHeight() * rows;
        width = CharWidth() * columns;
    }
}

void GameConsole::SetDelimiters(const Str& d)
{
    delimiters = d;
}

void GameConsole::SetPrompt(const char* p)
{
    // A missing or overlong prompt is refused and the old one stays. An accepted one discards
    // whatever was being typed.
    if (!p || std::strlen(p) > static_cast<size_t>(kMaxPromptLength))
        return;
    prompt = p;
    promptLength = prompt.Length();
    ClearCommandLine();
}

void GameConsole::SetInsertMode(int mode)
{
    // Negative toggles, zero overwrites, positive inserts.
    insertMode = mode < 0 ? !insertMode : mode > 0;
}

int GameConsole::CommandLength() const
{
    return static_cast<int>(std::strlen(commandLine));
}

const char* GameConsole::GetLine(int i) const
{
    return i >= 0 && i < lineCount ? lines[i] : nullptr;
}

bool GameConsole::IsDelimiter(char c) const
{
    // The terminator counts as a delimiter, so the end of the text also bounds a word.
    return c == '\0' || std::strchr(delimiters.data(), c) != nullptr;
}

// A length below 1 or beyond the text means the whole text.
void GameConsole::AddLine(const char* text, int length)
{
    if (!text)
        text = "";
    const int available = static_cast<int>(std::strlen(text));
    if (length < 1 || length > available)
        length = available;
    // A full scrollback frees its oldest line and moves the rest down one, so indices shift and a
    // pointer from GetLine can go stale with the next line added.
    if (lineCount == kMaxLines) {
        delete[] lines[0];
        std::memmove(lines, lines + 1, sizeof(lines[0]) * (kMaxLines - 1));
        --lineCount;
    }
    lines[lineCount++] = CopyText(text, length);
    // Everything the console shows is in the log as well.
    LogPrint("%s\n", lines[lineCount - 1]);
}

void GameConsole::Print(const char* text)
{
    if (!text)
        return;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == '\n' || *p == '\0') {
            const int length = static_cast<int>(p - start);
            // A length of 0 would make AddLine take all the remaining text, so an empty line is
            // passed as an empty string. "a\n" gives two lines, "a" and an empty one.
            if (length > 0)
                AddLine(start, length);
            else
                AddLine("", 0);
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
}

void GameConsole::printf(const char* format, ...)
{
    // Longer output is cut to fit the buffer.
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Print(buffer);
}

void GameConsole::CursorLeft()
{
    if (cursor > promptLength)
        --cursor;
}

void GameConsole::CursorRight()
{
    if (cursor < CommandLength())
        ++cursor;
}

void GameConsole::CursorHome()
{
    cursor = promptLength;
}

void GameConsole::CursorEnd()
{
    cursor = CommandLength();
}

void GameConsole::WordLeft()
{
    // Stepping left first lets a cursor already at the start of a word reach the word before. The
    // loops then skip delimiters and the word itself, stopping on the delimiter ahead of it, and
    // the last step moves back onto the word. With "> ab cd" and the cursor at 7 it stops at 4 and
    // ends at 5, on the c.
    CursorLeft();
    while (cursor > promptLength && IsDelimiter(commandLine[cursor]))
        --cursor;
    while (cursor > promptLength && !IsDelimiter(commandLine[cursor]))
        --cursor;
    if (cursor > promptLength || IsDelimiter(commandLine[cursor]))
        CursorRight();
}

void GameConsole::WordRight()
{
    const int end = CommandLength();
    while (cursor < end && !IsDelimiter(commandLine[cursor]))
        ++cursor;
    while (cursor < end && IsDelimiter(commandLine[cursor]))
        ++cursor;
}

void GameConsole::HistoryUp()
{
    if (history.count == 0)
        return;
    // Wraps around: going up from the oldest entry shows the newest. HistoryDown wraps the
    // opposite way.
    historyPos = historyPos <= 0 ? history.count - 1 : historyPos - 1;
    ClearCommandLine();
    // Appends behind the prompt that ClearCommandLine has just restored; the limit leaves out the
    // prompt's share of the buffer.
    std::strncat(commandLine, history.GetLine(historyPos), kMaxCommandLength - promptLength);
    CursorEnd();
}

void GameConsole::HistoryDown()
{
    if (history.count == 0)
        return;
    historyPos = historyPos >= history.count - 1 ? 0 : historyPos + 1;
    ClearCommandLine();
    std::strncat(commandLine, history.GetLine(historyPos), kMaxCommandLength - promptLength);
    CursorEnd();
}

void GameConsole::ClearCommandLine()
{
    // Zeroing the whole buffer also terminates the prompt copied in next.
    std::memset(commandLine, 0, sizeof(commandLine));
    std::memcpy(commandLine, prompt.data(), static_cast<size_t>(promptLength));
    cursor = promptLength;
}

void GameConsole::DelChar(int position)
{
    if (position < 0)
        position = cursor;
    const int length = CommandLength();
    if (position < promptLength || position >= length)
        return;
    // Moves the terminator along with the tail: deleting at 2 in a text of 5 moves the three bytes
    // 3 to 5.
    std::memmove(commandLine + position, commandLine + position + 1, static_cast<size_t>(length - position));
}

void GameConsole::KeyPressed(char c)
{
    if (c == '\0')
        return;
    const int length = CommandLength();
    if (c == 8) {
        if (cursor > promptLength) {
            // Deletes before stepping back, since the character to remove is the one left of the
            // cursor.
            DelChar(cursor - 1);
            --cursor;
        }
        return;
    }
    if (c == '\n') {
        AddLine(commandLine, length);
        lastCommand = lines[lineCount - 1] + promptLength;
        // A copy, because output from the command may push its line out of the scrollback and free
        // it.
        const std::string command(lastCommand);
        ClearCommandLine();
        const char* newest = history.GetLine(-1);
        // Commands of one or two characters and repeats of the newest entry are not stored.
        if (command.size() > 2 && (!newest || command != newest))
            history.AddLine(command.c_str());
        // One past the newest entry, so the next HistoryUp shows the newest.
        historyPos = history.count;
        RunCommand(command.c_str());
        return;
    }
    // The length includes the prompt, so a longer prompt leaves less room for the command.
    if (length > kMaxCommandLength)
        return;
    // At the end of the line overwriting would destroy the terminator, so the character is
    // inserted there in either mode.
    if (insertMode || cursor >= length) {
        std::memmove(commandLine + cursor + 1, commandLine + cursor,
                     static_cast<size_t>(length - cursor + 1));
        commandLine[cursor] = c;
    } else {
        commandLine[cursor] = c;
    }
    ++cursor;
}

void GameConsole::RunCommand(const char* command)
{
    RunConsoleCommand(command);
}

void GameConsole::HandleInput()
{
    InputSystem* input = InputSystem::instance;
    if (!input)
        return;
    // The keyboard's text is what was typed, in typing order and in the
    // keyboard's layout; a frame with none (keys pressed by a replay that
    // carries no text) types the pressed keys' characters instead.
    const std::string& typed = input->GetText();
    for (int key = 32; key <= 126; ++key) {
        if (!input->KeyPressed(key, KEYPRESS_REPEAT))
            continue;
        // 3 and 22 are the control characters of Ctrl+C and Ctrl+V, which clear the line and
        // paste. Printable keys count only when there is no text, or each character would be typed
        // twice.
        const char c = input->GetKeyChar(key);
        if (c == 3)
            ClearCommandLine();
        else if (c == 22)
            Paste();
        else if (typed.empty() && IsTypable(c))
            KeyPressed(c);
    }
    for (char c : typed)
        if (IsTypable(c))
            KeyPressed(c);
    // Comes after the text, so characters that arrive in the same frame as Enter still belong to
    // the command.
    if (input->KeyPressed(13, 0) || input->KeyPressed(0xA0, 0))
        KeyPressed('\n');
    if (input->KeyPressed(8, KEYPRESS_REPEAT))
        KeyPressed(8);
    if (input->KeyPressed(0x86, KEYPRESS_REPEAT))
        ControlHeld() ? WordLeft() : CursorLeft();
    if (input->KeyPressed(0x87, KEYPRESS_REPEAT))
        ControlHeld() ? WordRight() : CursorRight();
    if (input->KeyPressed(0x88, KEYPRESS_REPEAT))
        HistoryUp();
    if (input->KeyPressed(0x89, KEYPRESS_REPEAT))
        HistoryDown();
    if (input->KeyPressed(0x98, 0))
        CursorHome();
    if (input->KeyPressed(0x99, 0))
        CursorEnd();
    if (input->KeyPressed(0x96, 0))
        SetInsertMode(-1);
    if (input->KeyPressed(0x97, KEYPRESS_REPEAT))
        DelChar(-1);
}

void GameConsole::PasteText(const char* text)
{
    if (!text)
        return;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            break; // pasted text is typed, never run
        // Only what the keyboard could type: control characters and the
        // bytes of characters beyond ASCII, which the font cannot show, are
        // skipped.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c > 126)
            continue;
        // Going through KeyPressed applies the length limit and the insert mode to pasted text
        // too.
        KeyPressed(*p);
    }
}

void GameConsole::Paste()
{
    Str text;
    if (clipboard && clipboard(text))
        PasteText(text);
}

int GameConsole::DrawLine(int y, const char* text)
{
    if (!text)
        return 0;
    const int length = static_cast<int>(std::strlen(text));
    // Rounds up, with at least one row for an empty line: 100 characters in 80 columns take (100 +
    // 79) / 80 = 2 rows.
    const int pieces = std::max(1, (length + columns - 1) / columns);
    const int lineHeight = LineHeight();
    int drawn = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        // The first piece is the top row, the last sits at y.
        const int rowY = y + lineHeight * (pieces - 1 - piece);
        // Rows that would stick out above the top are left out, while the lower rows of the same
        // line are still drawn.
        if (rowY + lineHeight > height)
            continue;
        if (font) {
            const int start = piece * columns;
            const std::string part(text + start, static_cast<size_t>(std::min(columns, length - start)));
            font->DrawString(Str(part.c_str()), static_cast<float>(posX), static_cast<float>(posY + rowY));
        }
        ++drawn;
    }
    return drawn;
}

void GameConsole::Draw()
{
    const int lineHeight = LineHeight();
    const int commandRows = DrawLine(0, commandLine);
    const int usedRows = std::max(1, (CommandLength() + columns - 1) / columns);
    if (font) {
        // With 80 columns, 90 characters and the cursor at 85, the cursor goes to column 5 of the
        // lower of two rows.
        const int cx = posX + CharWidth() * (cursor % columns);
        const int cy = posY + lineHeight * (usedRows - cursor / columns - 1);
        font->DrawString(cursorGlyph, static_cast<float>(cx), static_cast<float>(cy));
    }
    int y = lineHeight * std::max(commandRows, usedRows);
    // Runs from the newest line to the oldest, each placed above the one before by the rows it
    // wraps to, until the height is used up.
    for (int i = lineCount - 1; i >= 0 && y < height - lineHeight; --i) {
        const int length = static_cast<int>(std::strlen(lines[i]));
        const int rowsOfLine = std::max(1, (length + columns - 1) / columns);
        DrawLine(y, lines[i]);
        y += lineHeight * rowsOfLine;
    }
}
