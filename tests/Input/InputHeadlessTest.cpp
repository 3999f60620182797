#include <Input/ActionTable.h>
#include <Input/InputSystem.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

// This program links the input library only: no platform delivers device
// events or has a pointer to capture, and a replay is the whole input.
namespace {

const ActionDesc kRows[] = {
    {3, "Forward", "Forward", 'w', 0, 0, 0, 1, 0, 0.0f},
    {3, "TurnLeft", "Turn Left", 0x86, 0, 0x10E, 0, 16, 10, 0.5f},
};

TEST(InputHeadless, AReplayDrivesTheActionTablesWithNoPlatform)
{
    ASSERT_EQ(InputSystem::GetBackend(), nullptr);
    char pattern[] = "/tmp/zendrak-headless-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const std::string file = (dir / "run.txt").string();
    std::ofstream(file) << "0 down w\n40 move -30 0\n100 up w\n";

    setenv("ZENDRAK_INPUT_REPLAY", file.c_str(), 1);
    InputSystem::Create(nullptr, nullptr, 0);
    ASSERT_NE(InputSystem::instance.get(), nullptr);
    InputSystem& input = *InputSystem::instance;
    // Mouse mode on: there is no pointer to capture, and nothing fails.
    ASSERT_TRUE(input.Init(nullptr, nullptr, true));
    unsetenv("ZENDRAK_INPUT_REPLAY");
    EXPECT_TRUE(input.IsReplaying());

    ActionTableVexo table("Player 1 Keys", static_cast<int>(std::size(kRows)), kRows);
    uint32_t now = 5000;
    int forwardFrames = 0;
    bool turned = false;
    for (int frame = 0; frame < 12; ++frame) {
        input.UpdateAt(now += 16);
        table.Check(&input);
        forwardFrames += table.GetState(0) == 1;
        turned = turned || table.GetState(1) > 0;
    }
    EXPECT_GT(forwardFrames, 0);
    EXPECT_TRUE(turned) << "mouse motion from the replay steers";
    EXPECT_EQ(table.GetState(0), 0) << "released at 100 ms";
    EXPECT_FALSE(input.IsReplaying());

    input.SetMode(false);
    input.Release();
    EXPECT_FALSE(input.IsInitialized());
    InputSystem::instance = nullptr;
    fs::remove_all(dir);
}

} // namespace
