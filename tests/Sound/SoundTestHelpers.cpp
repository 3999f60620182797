// The sound tests play through OpenAL Soft's null backend unless a test picks
// another driver for a child process. Set it before any device opens, in case
// the test runner did not.
#include <cstdlib>

namespace {

const bool nullDriverChosen = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

} // namespace
