/*
 * Reads a replay script into a list of timed input events. Load() brings the file into memory
 * within a size limit and hands it to Parse(), which takes it line by line: a time, an event word
 * and that event's arguments. Parsing is all or nothing: the first bad line sets the error with
 * its line number and leaves the event list empty. Times never decrease through the list, so a
 * player can walk it from front to back.
 */
#include <Input/InputReplay.h>

#include <Input/KeyCodes.h>
#include <Utils/Log.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

// Replay files are small scripts; anything this big is not one.
constexpr long kMaxReplayBytes = 64L * 1024 * 1024;
// Times are kept in 32 bits and compared with a running clock; 2^31 ms is
// more than 24 days.
constexpr uint64_t kMaxTime = 0x7FFFFFFFu;
// Mouse motion per event, in pixels.
constexpr long kMaxMotion = 1000000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Cuts the next token off the front of rest and returns an empty one at the end. The blank after
// the token stays in rest, which the text event relies on to tell its separator from its content.
std::string_view NextToken(std::string_view& rest)
{
    size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !IsBlank(rest[end]))
        ++end;
    std::string_view token = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return token;
}

// The whole token must be a number in T's range, so "12x" and overflowing values fail. A leading
// plus is skipped by hand because std::from_chars does not accept one.
template <class T> bool ParseNumber(std::string_view token, T& value)
{
    if (token.empty())
        return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (*first == '+' && token.size() > 1)
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

} // namespace

void InputReplay::Clear()
{
    events.clear();
    error.clear();
}

bool InputReplay::Load(const char* fileName)
{
    Clear();
    const char* name = fileName ? fileName : "";
    FILE* file = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!file) {
        error = std::string(name) + ": could not open the file";
        LogPrint("InputReplay::Load(): %s\n", error.c_str());
        return false;
    }
    std::string text;
    char buffer[8192];
    size_t got;
    bool tooBig = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the append, so the text in memory never grows past the limit however long
        // the file is.
        if (static_cast<long>(text.size() + got) > kMaxReplayBytes) {
            tooBig = true;
            break;
        }
        text.append(buffer, got);
    }
    // Must be asked before fclose(), after which the stream may no longer be used.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (tooBig || readError) {
        error = std::string(name) + (tooBig ? ": the file is too large" : ": read error");
        LogPrint("InputReplay::Load(): %s\n", error.c_str());
        return false;
    }
    return Parse(text, name);
}

bool InputReplay::Parse(const std::string& text, const char* name)
{
    Clear();
    // Events gather in a local list and reach the member only when every line has passed, so a
    // failed parse never leaves half a replay.
    std::vector<InputEvent> parsed;
    std::string_view all(text);
    int lineNumber = 0;
    uint32_t lastTime = 0;
    // Builds messages such as "demo.txt:3: time goes backwards" and returns false, so each check
    // can report and leave in one statement.
    auto fail = [&](const char* what) {
        error = std::string(name ? name : "") + ":" + std::to_string(lineNumber) + ": " + what;
        LogPrint("InputReplay::Load(): %s\n", error.c_str());
        return false;
    };

    while (!all.empty()) {
        ++lineNumber;
        size_t lineEnd = all.find('\n');
        // Without a final newline lineEnd is npos, and substr then takes all that is left, so the
        // last line needs no terminator.
        std::string_view line = all.substr(0, lineEnd);
        all.remove_prefix(lineEnd == std::string_view::npos ? all.size() : lineEnd + 1);
        // Accepts files with CRLF line ends; otherwise the carriage return would stick to the last
        // token or become part of typed text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Key and axis names are passed on as C strings, which a NUL would cut short, letting a
        // wrong name match.
        if (line.find('\0') != std::string_view::npos)
            return fail("NUL byte in the line");

        std::string_view rest = line;
        std::string_view timeToken = NextToken(rest);
        if (timeToken.empty() || timeToken[0] == '#')
            continue;

        // Read as an unsigned 64-bit number: a minus sign fails the parse, and a value just above
        // 32 bits reaches the range test intact.
        uint64_t time = 0;
        if (!ParseNumber(timeToken, time) || time > kMaxTime)
            return fail("expected a time in milliseconds");
        // Equal times are allowed; such events keep their order in the file.
        if (time < lastTime)
            return fail("time goes backwards");

        InputEvent event;
        event.time = static_cast<uint32_t>(time);
        std::string_view verb = NextToken(rest);
        if (verb == "down" || verb == "up" || verb == "repeat") {
            event.type = verb == "down" ? InputEvent::KeyDown
                         : verb == "up" ? InputEvent::KeyUp
                                        : InputEvent::KeyRepeat;
            std::string keyName(NextToken(rest));
            event.key = KeyFromName(keyName.c_str());
            if (keyName.empty())
                return fail("missing key");
            if (event.key < 0 || IsAxisCode(event.key))
                return fail("unknown key");
        } else if (verb == "text") {
            event.type = InputEvent::Text;
            // The first character of rest is the single separator and the remainder is taken
            // verbatim, so two blanks before "hi" give the text " hi". At least one character must
            // follow the separator.
            if (rest.empty() || !IsBlank(rest[0]) || rest.size() < 2)
                return fail("missing text");
            event.text = std::string(rest.substr(1));
            // The text has used up the line; emptying rest keeps the leftover check below from
            // rejecting text that contains several words.
            rest = {};
        } else if (verb == "move") {
            event.type = InputEvent::MouseMove;
            long dx = 0, dy = 0;
            if (!ParseNumber(NextToken(rest), dx) || !ParseNumber(NextToken(rest), dy))
                return fail("expected two integers");
            if (dx < -kMaxMotion || dx > kMaxMotion || dy < -kMaxMotion || dy > kMaxMotion)
                return fail("mouse motion out of range");
            event.dx = static_cast<int>(dx);
            event.dy = static_cast<int>(dy);
        } else if (verb == "axis") {
            event.type = InputEvent::PadAxis;
            const std::string axisName(NextToken(rest));
            event.key = PadAxisFromName(axisName.c_str());
            long position = 0;
            if (event.key < 0)
                return fail("unknown pad axis");
            if (!ParseNumber(NextToken(rest), position))
                return fail("expected the axis position, an integer");
            if (position < -32768 || position > 32767)
                return fail("axis position out of range (-32768 to 32767)");
            event.value = static_cast<int>(position);
        } else if (verb.empty()) {
            return fail("missing event after the time");
        } else {
            return fail("unknown event (expected down, up, repeat, text, move or axis)");
        }
        // Applies to every event kind, so a comment cannot follow an event on its line.
        if (!NextToken(rest).empty())
            return fail("unexpected text at the end of the line");

        lastTime = event.time;
        parsed.push_back(std::move(event));
    }
    events = std::move(parsed);
    return true;
}
