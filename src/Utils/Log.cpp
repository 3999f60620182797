#include <Utils/Log.h>
#include <Utils/Str.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Longer text is cut by vsnprintf to one character less than the buffer, here 2047.
constexpr int kLogBufferSize = 2048;
constexpr int kErrorBufferSize = 512;

// Function-local so that logging from other libraries' static initialisers
// finds it constructed.
struct LogState {
    Str fileName;
    bool firstWrite = true;
    FatalErrorCallback fatalCallback = nullptr;
    MessageBoxHook boxHook = nullptr;
    // Never reset, because the process ends once it is set.
    bool inFatalError = false;
};

LogState& State()
{
    static LogState state;
    return state;
}

// Made when the library loads, so that it outlives what programs register
// with atexit later (a fixture given back at exit may still log).
[[maybe_unused]] const bool stateMade = (State(), true);

// A null format or a formatting failure leaves an empty string, so callers can use the buffer
// without checking.
__attribute__((format(printf, 3, 0))) void FormatInto(char* buffer, int size, const char* format,
                                                      va_list args)
{
    if (!format || std::vsnprintf(buffer, size, format, args) < 0)
        buffer[0] = '\0';
}

[[noreturn]] void EndProcess()
{
    std::fflush(stdout);
    std::fflush(stderr);
    // The log is closed after every write; running the static destructors
    // of a program that stops half-way (a window, a GL driver, a sound
    // device still open) could only crash it.
    std::_Exit(1);
}

} // namespace

namespace {

// The file is opened and closed for each message, so what was logged is already with the system if
// the process crashes later. The copy to stderr does not depend on a log file being set.
void WriteLog(const char* text)
{
    if (!text)
        return;
    if (std::getenv("ZENDRAK_DEBUG_LOG")) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    LogState& state = State();
    if (state.fileName.IsEmpty())
        return;
    FILE* file = std::fopen(state.fileName.data(), state.firstWrite ? "w" : "a");
    if (!file)
        return;
    // The flag is cleared only once the truncating open has happened, so a
    // log that could not be opened at first is still started afresh later.
    state.firstWrite = false;
    std::fputs(text, file);
    std::fclose(file);
}

void ShowError(const char* text)
{
    if (!text)
        text = "";
    LogState& state = State();
    if (state.boxHook) {
        state.boxHook(text, "Error", MSGBOX_OK);
    } else {
        std::fprintf(stderr, "Error: %s\n", text);
        std::fflush(stderr);
    }
    WriteLog((std::string("Error: ") + text + "\n").c_str());
}

[[noreturn]] void ShowFatalError(const char* text)
{
    if (!text)
        text = "";
    LogState& state = State();
    // Logged before the callback and the message box run, so the message is kept even if one of
    // them never returns.
    WriteLog((std::string("Fatal error: ") + text + "\n").c_str());
    // A callback or message box that fails fatally itself must not recurse:
    // the nested call goes straight to the console and ends the process.
    bool nested = state.inFatalError;
    state.inFatalError = true;
    if (!nested && state.fatalCallback)
        state.fatalCallback();
    if (!nested && state.boxHook) {
        state.boxHook(text, "Fatal Error", MSGBOX_OK);
    } else {
        std::puts("Fatal error: ");
        std::puts(text);
        std::puts("\n");
    }
    EndProcess();
}

} // namespace

void SetLogFile(const char* fileName)
{
    LogState& state = State();
    state.fileName = fileName;
    // The next message truncates the file, even if the same name was set before.
    state.firstWrite = true;
}

// Takes the text as it is, so a '%' in it is not interpreted. A plain mutable char* selects this
// overload, while string literals and calls with further arguments go to the formatting one.
void LogPrint(char* text)
{
    WriteLog(text);
}

void LogPrint(const char* format, ...)
{
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    WriteLog(buffer);
}

void LogPrintLastSysErrorMsg()
{
    // Read first, because the logging calls below may change errno.
    int code = errno;
    if (code == 0) {
        WriteLog("GetLastError returned no error\n");
        return;
    }
    char message[256];
    // This strerror_r returns the text to use, which need not be in message.
    const char* text = strerror_r(code, message, sizeof message);
    LogPrint("GetLastError returned: 0x%x=%u, ", static_cast<unsigned>(code), static_cast<unsigned>(code));
    WriteLog(text);
    WriteLog("\n");
}

void Error(char* text)
{
    ShowError(text);
}

void Error(const char* format, ...)
{
    char buffer[kErrorBufferSize];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    ShowError(buffer);
}

void FatalError(char* text)
{
    ShowFatalError(text);
}

void FatalError(const char* format, ...)
{
    char buffer[kErrorBufferSize];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    ShowFatalError(buffer);
}

void OnFatalError(FatalErrorCallback callback)
{
    State().fatalCallback = callback;
}

// Without a hook nobody can answer, so the process ends. With one, only a "no" ends it; any other
// answer returns 1 and execution continues.
int assert1Vexo(int line, const char* file)
{
    if (!file)
        file = "";
    char question[kErrorBufferSize];
    std::snprintf(question, sizeof question, "File:'%s' line:%d\nContinue?", file, line);
    LogPrint("%s(%d): assert failed\n", file, line);
    MessageBoxHook hook = State().boxHook;
    if (!hook) {
        std::fprintf(stderr, "%s(%d): assert failed\n", file, line);
        EndProcess();
    }
    if (hook(question, "Assert Failed", MSGBOX_YESNO) == MSGBOX_ANSWER_NO)
        EndProcess();
    return 1;
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    State().boxHook = hook;
}

// Lets a caller keep the current hook and put it back after a temporary replacement.
MessageBoxHook GetMessageBoxHook()
{
    return State().boxHook;
}
