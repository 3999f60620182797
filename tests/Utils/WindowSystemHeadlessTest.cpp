#include <Utils/Application.h>
#include <Utils/ClassList.h>
#include <Utils/GenericApp.h>
#include <Utils/WindowSystem.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

// This program links the core library only: the window systems are the SDL
// library's, so none exists here, whatever display the machine has.
namespace {

TEST(WindowSystemHeadless, WithoutThePlatformLibraryNoWindowSystemIsMade)
{
    for (unsigned id : {0u, MakeClassID("WIN", 1), MakeClassID("WIN", 2)}) {
        WindowSystem::Create(nullptr, id);
        EXPECT_EQ(WindowSystem::instance.get(), nullptr) << std::hex << id;
    }
    for (ClassID id : {MakeClassID("WIN", 1), MakeClassID("WIN", 2)})
        EXPECT_EQ(theClassList.CreateInstanceVexo(id), nullptr) << std::hex << id;
    EXPECT_EQ(WindowSystem::GetGLProcAddress("glClear"), nullptr);
}

TEST(WindowSystemHeadlessDeathTest, TheStandardStartUpStopsAtTheWindowSystemEvenWithADisplay)
{
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":0", 0);
            dup2(2, 1); // FatalError writes to stdout; the death test reads stderr
            GenericApp app;
            app.EntryPoint(0, nullptr);
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(1), "Could not create windowing system");
}

} // namespace
