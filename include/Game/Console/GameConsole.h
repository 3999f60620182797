#pragma once
#include "Game/GameApi.h"
#include <Utils/CommandHistory.h>
#include <Utils/Str.h>
#include <functional>

class Font;

// The in-game console: a scroll-back of output lines drawn over the game,
// a one-line command editor behind a prompt (cursor, insert and overwrite,
// word jumps, history, paste) and a command runner that hands the entered
// line to the script interpreter and prints the results through `prt`.
class GAME_API GameConsole {
public:
    static constexpr int kMaxLines = 150;
    static constexpr int kCommandSize = 268;
    // A character typed while the command line holds more than this many
    // characters is ignored (Enter and Backspace still work).
    static constexpr int kMaxCommandLength = 264;
    static constexpr int kMaxPromptLength = 9;
    static constexpr int kPrintBufferSize = 2048;
    static constexpr int kLineGap = 1;

    // font may be null (headless tests): nothing is drawn and sizes use a
    // 7 x 14 cell.
    explicit GameConsole(Font* font);
    virtual ~GameConsole();
    GameConsole(const GameConsole&) = delete;
    GameConsole& operator=(const GameConsole&) = delete;

    virtual void SetPos(int x, int y);
    virtual void SetSize(int width, int height, bool reformat);
    virtual void SetRowsCols(int rows, int cols, bool resize);
    virtual void SetDelimiters(const Str& delimiters);
    virtual void SetPrompt(const char* prompt);
    virtual void SetInsertMode(int mode);
    virtual int GetX() const { return posX; }
    virtual int GetY() const { return posY; }
    virtual int GetXSize() const { return width; }
    virtual int GetYSize() const { return height; }
    virtual const char* GetLastCommand() const { return lastCommand ? lastCommand : ""; }
    virtual int DrawLine(int y, const char* text);
    virtual void Draw();
    virtual void AddLine(const char* text, int length);
    virtual void Print(const char* text);
    virtual void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void CursorLeft();
    virtual void CursorRight();
    virtual void CursorHome();
    virtual void CursorEnd();
    virtual void WordLeft();
    virtual void WordRight();
    virtual void HistoryUp();
    virtual void HistoryDown();
    virtual void ClearCommandLine();
    virtual void DelChar(int position);
    virtual void KeyPressed(char c);
    virtual void HandleInput();
    virtual void Paste();

    // Runs one command as Enter does (without touching the command line).
    void RunCommand(const char* command);
    // Types text as pasted text: only printable ASCII is typed (carriage
    // returns, other control characters and bytes beyond ASCII are
    // skipped), a line break ends it; nothing is run.
    void PasteText(const char* text);

    // Where Paste gets the clipboard's text; true when there was text. By
    // default the window system's clipboard.
    using ClipboardReader = std::function<bool(Str& text)>;
    void SetClipboardReader(ClipboardReader reader) { clipboard = std::move(reader); }

    // Inspection.
    int NumLines() const { return lineCount; }
    const char* GetLine(int i) const; // 0 the oldest; null outside
    const char* GetCommandLine() const { return commandLine; }
    int CommandLength() const;
    int GetCursor() const { return cursor; }
    int GetRows() const { return rows; }
    int GetColumns() const { return columns; }
    bool GetInsertMode() const { return insertMode; }
    const History& GetHistory() const { return history; }
    const Str& GetPrompt() const { return prompt; }

private:
    bool IsDelimiter(char c) const;
    int LineHeight() const;
    int CharWidth() const;

    Str cursorGlyph;
    int posX = 0, posY = 0;
    int width = 0, height = 0;
    int columns = 1, rows = 1;
    Font* font;
    char* lines[kMaxLines] = {};
    int lineCount = 0;
    char commandLine[kCommandSize];
    const char* lastCommand = nullptr;
    Str delimiters;
    Str prompt;
    int cursor = 0;
    int promptLength = 0;
    int historyPos = 0;
    bool insertMode = true;
    History history;
    ClipboardReader clipboard;
};
