// The sound tests here play through OpenAL Soft's null backend unless a test
// picks another driver for a child process. Set it before any device opens,
// in case the test runner did not, and install OpenAL as the sound systems'
// device before any test makes one.
#include <Sound/SoundOpenAL.h>

#include <cstdlib>

namespace {

const bool openALInstalled = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    InstallOpenALSound();
    return true;
}();

} // namespace
