#pragma once

#include <Utils/UtilsApi.h>
#include <Utils/CommandHistory.h>

// A line editor for typed commands: cursor movement, word jumps, insert and
// overwrite modes and history recall. Keys come one at a time from GetChar
// (a special key as a 0 or 224 byte followed by its scan code); every echo
// goes through RawPutChar. The base class reads stdin and writes stdout.
//
// Key codes GetLine understands: 8 backspace, 3 clear the line, 13 Enter,
// 27 Escape; after 0 or 224: 71 Home, 72 Up, 75 Left, 77 Right, 79 End,
// 80 Down, 82 Insert, 83 Delete, 115 Ctrl+Left, 116 Ctrl+Right.
class UTILS_API Console {
public:
    static constexpr int maxLineLength = 255;

    char delimiters[20]; // characters that separate words; NUL counts as one too
    char prompt[12];
    History history;
    char line[maxLineLength + 1];
    int cursor; // 0 <= cursor <= length <= 255
    int length;
    int promptLen;
    int insertMode; // 1 insert, 0 overwrite

    Console();
    virtual ~Console();

    // Taken when s has at most 19 characters; otherwise ignored.
    virtual void SetDelimiters(const char* s);
    // Taken when s has at most 9 characters; otherwise ignored.
    virtual void SetPrompt(const char* s);
    // Edits the line by one character: 8 deletes left of the cursor, 10 ends
    // the line (emptied, new line output), 7, 9, 11, 12 and 13 are ignored,
    // anything else is inserted or overwritten while the cursor is below 255.
    virtual void PutChar(char c);
    // PutChar for each character.
    virtual void Print(const char* s);
    // RawPutChar for each character.
    virtual void RawPrint(const char* s);
    // Formats (at most 2047 characters kept) and Prints. Never pass outside
    // text as the format.
    virtual void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void Insert(char c);
    virtual void Delete();
    virtual void DelLine();
    virtual void Home();
    virtual void End();
    virtual void WordLeft();
    virtual void WordRight();
    // Reads keys and edits until Enter (copies at most size − 1 characters and
    // a NUL into buffer, adds the line to the history, returns true) or
    // Escape (clears the line, returns false).
    virtual bool GetLine(char* buffer, int size);
    // One key without echo; 27 (Escape) once the input has ended, so a
    // reading loop always finishes.
    virtual char GetChar();
    virtual void RawPutChar(char c);
    virtual void CursorLeft();
    virtual void CursorRight();

protected:
    // Empties the line without output.
    virtual void ClearCurLine();

    bool IsDelimiter(char c) const;
};

// Base of a console the program draws itself. It has no terminal cursor, so
// cursor movement echoes nothing (the cursor position still moves); the
// subclass draws the line.
class UTILS_API GfxConsole : public Console {
public:
    int drawState; // free for the subclass; 0 at construction

    GfxConsole();
    ~GfxConsole() override;

    void CursorLeft() override;
    void CursorRight() override;

    // Draws the console.
    virtual void Draw() = 0;
};
