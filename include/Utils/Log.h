#pragma once

#include <Utils/UtilsApi.h>

// The log. Text goes to stderr when ZENDRAK_DEBUG_LOG is set and, once a file
// is chosen, to that file: the first write after SetLogFile truncates it, later
// writes append. The file is opened and closed on every write so that the log
// is complete even if the process dies right after.
//
// Each function has a plain form taking a writable buffer, whose text is never
// treated as a format, and a printf-style form. A string literal or a const
// string picks the printf form, so outside text goes in as
// LogPrint("%s", text).
UTILS_API void SetLogFile(const char* fileName);
UTILS_API void LogPrint(char* text);
UTILS_API void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs the text of the calling thread's last system error (errno).
UTILS_API void LogPrintLastSysErrorMsg();

// Shows the text as an error and continues; logs "Error: <text>".
UTILS_API void Error(char* text);
UTILS_API void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs "Fatal error: <text>", runs the fatal-error callback, shows the text
// (on stdout when no window system is there) and ends the process with code 1.
[[noreturn]] UTILS_API void FatalError(char* text);
[[noreturn]] UTILS_API void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Called by FatalError before it shows anything, so a host can restore the
// display first. Null removes it.
using FatalErrorCallback = void (*)();
UTILS_API void OnFatalError(FatalErrorCallback callback);

// Called when an assertion fails: logs "<file>(<line>): assert failed" and
// asks whether to continue. Returns 1 when the answer is to continue;
// otherwise (and always when no window system is there) ends the process with
// code 1.
UTILS_API int assert1Vexo(int line, const char* file);

#define assertVexo(condition) ((condition) ? (void)0 : (void)assert1Vexo(__LINE__, __FILE__))

// Message boxes. The window system installs a hook when it starts and removes
// it (null) when it goes away; while no hook is installed, Error writes to
// stderr, FatalError to stdout, and a failed assertion ends the process.
// The hook shows `text` with `caption` and the given buttons, blocks until it
// is answered and returns the answer. It must not block in automated runs
// (ZENDRAK_NONINTERACTIVE=1): it then returns the default answer (OK, or Yes).
enum MessageBoxButtons { MSGBOX_OK = 0, MSGBOX_YESNO = 1 };
enum MessageBoxAnswer { MSGBOX_ANSWER_OK = 1, MSGBOX_ANSWER_YES = 6, MSGBOX_ANSWER_NO = 7 };
using MessageBoxHook = int (*)(const char* text, const char* caption, MessageBoxButtons buttons);
UTILS_API void SetMessageBoxHook(MessageBoxHook hook);
UTILS_API MessageBoxHook GetMessageBoxHook();
