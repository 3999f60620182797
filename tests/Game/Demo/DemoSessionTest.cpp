/*
 * Checks how a match's demo is recorded to disk and opened for playback. Each test sets flags on a
 * headless Game of mode 3, calls the Demo functions with it, then inspects the flags and the files
 * under "Samples/", whose names carry the mode number. Those paths are relative, so the fixture
 * moves the process into a temporary directory and back again.
 */
#include "DemoTestHelpers.h"

#include <Game/Match/Game.h>
#include <Game/Demo/DemoPlayback.h>
#include <Game/Demo/DemoSession.h>
#include <Game/World/World.h>
#include <ProgramHelpers.h>
#include <Utils/TimeSystem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace demotest;
namespace fs = std::filesystem;

namespace {

// A headless game in a fresh working directory, where "Samples/" goes.
class DemoSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDir = fs::current_path();
        fs::current_path(dir.path);
        TimeSystem::Create();
        g = new Game();
        g->gameType = 3;
        g->isServer = false;
    }
    void TearDown() override
    {
        // The demo is closed while its game still exists, and the process leaves the temporary
        // directory before `dir` is destroyed along with the fixture.
        DemoClose(*g);
        delete g;
        fs::current_path(previousDir);
    }
    std::vector<unsigned char> ReadAll(const fs::path& path)
    {
        std::vector<unsigned char> bytes;
        // A fatal ASSERT_ only compiles in a void function, so a failed read is noted here and the
        // caller still gets whatever `bytes` holds.
        EXPECT_TRUE(DemoReadFile(Str(path.c_str()), bytes));
        return bytes;
    }
    programtest::TempDir dir;
    fs::path previousDir;
    Game* g = nullptr;
};

TEST_F(DemoSessionTest, ClientRecordsEveryMessageTimedFromTheGameStart)
{
    g->demoRecording = true;
    ASSERT_TRUE(DemoOpenRecording(*g)) << "the Samples directory is made when missing";
    EXPECT_TRUE(fs::is_directory("Samples"));

    // The time of a record is the client frame's start since the game's.
    World world(-1);
    g->world = &world;
    // 123456 - 118456 gives the first record time 5000; the 40 added before the second message
    // gives 5040.
    world.frameStartTime = 123456;
    g->gameStartTicks = 118456;
    NetPackScore score = Score(2, 4);
    NetPackDestroy destroy = Destroy(7);
    DemoRecordMessage(*g, NetRecordBytes(score));
    world.frameStartTime += 40;
    DemoRecordMessage(*g, NetRecordBytes(destroy));
    DemoClose(*g);
    // The world lives on this test's stack while the game lasts until TearDown, so the pointer
    // must not outlive the test body.
    g->world = nullptr;
    EXPECT_FALSE(g->demoRecording);

    const std::vector<unsigned char> bytes = ReadAll("Samples/Sample-3.frd");
    const DemoCheckResult check = DemoCheck(bytes.data(), bytes.size());
    ASSERT_TRUE(check.sound) << check.reason.data();
    ASSERT_EQ(check.records, 2u);
    DemoRecord r;
    ASSERT_EQ(DemoReadRecord(bytes.data(), bytes.size(), 0, r), DemoReadStatus::Record);
    EXPECT_EQ(r.time, 5000u);
    EXPECT_EQ(0, std::memcmp(r.message, NetRecordBytes(score), sizeof score));
    // The end of the first record is the offset of the second. It is worked out before the call
    // overwrites `r`.
    ASSERT_EQ(DemoReadRecord(bytes.data(), bytes.size(), r.End(), r), DemoReadStatus::Record);
    EXPECT_EQ(r.time, 5040u);
    EXPECT_EQ(r.id, NETMSG_DESTROYOBJECT);
}

TEST_F(DemoSessionTest, ServerAndDemoPlayerNeverRecordAndNothingIsWrittenWhenOff)
{
    struct Case {
        const char* what;
        bool recording, server, demo;
    };
    // The first two cases ask for recording and are refused for their role; the third never asks.
    // All must end with the flag off and no file, even after a message is offered.
    for (const Case& c : {Case{"server", true, true, false}, Case{"demo playback", true, false, true},
                          Case{"recording off", false, false, false}}) {
        SCOPED_TRACE(c.what);
        g->demoRecording = c.recording;
        g->isServer = c.server;
        g->demoMode = c.demo;
        EXPECT_FALSE(DemoOpenRecording(*g));
        EXPECT_FALSE(g->demoRecording);
        NetPackLeave leave = Leave();
        DemoRecordMessage(*g, NetRecordBytes(leave));
        EXPECT_FALSE(fs::exists("Samples/Sample-3.frd"));
    }
}

TEST_F(DemoSessionTest, NewRecordingKeepsThePreviousDemoOfTheMode)
{
    fs::create_directory("Samples");
    // The temporary stream closes at the end of the statement, so the ten bytes are on disk before
    // the recording opens.
    std::ofstream("Samples/Sample-3.frd") << "older demo";
    g->demoRecording = true;
    ASSERT_TRUE(DemoOpenRecording(*g));
    DemoClose(*g);
    int kept = 0;
    for (const auto& entry : fs::directory_iterator("Samples")) {
        const std::string name = entry.path().filename().string();
        if (name == "Sample-3.frd") {
            EXPECT_EQ(fs::file_size(entry.path()), 0u);
        } else {
            // Directory order is unspecified, so files are told apart by name. Searching backwards
            // from position 0 can only match at the start, which makes this a prefix test; the ten
            // bytes identify the older demo.
            EXPECT_EQ(name.rfind("Sample-3-", 0), 0u) << name;
            EXPECT_EQ(fs::file_size(entry.path()), 10u);
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
}

TEST_F(DemoSessionTest, UnopenableRecordingIsReportedAndSwitchedOff)
{
    // A plain file where the directory should be.
    std::ofstream("Samples") << "x";
    g->demoRecording = true;
    EXPECT_FALSE(DemoOpenRecording(*g));
    EXPECT_FALSE(g->demoRecording);
    EXPECT_EQ(g->demoFile, nullptr);
}

TEST_F(DemoSessionTest, PlaybackOpensTheModesSampleOrTheGivenFile)
{
    g->demoMode = true;
    EXPECT_FALSE(DemoOpenPlayback(*g)) << "no demo of mode 3 yet";
    EXPECT_FALSE(g->demoMode);
    EXPECT_EQ(g->Demo().Playback(), nullptr);
    EXPECT_TRUE(DemoHudText(*g).IsEmpty());

    fs::create_directory("Samples");
    const std::vector<unsigned char> demo = ScoresAt({0, 1500});
    std::ofstream("Samples/Sample-3.frd", std::ios::binary)
        .write(reinterpret_cast<const char*>(demo.data()), static_cast<std::streamsize>(demo.size()));
    // The failed attempt above cleared the flag, so it has to be set again. showScore is set too,
    // to prove that opening a demo clears it.
    g->demoMode = true;
    g->showScore = true;
    ASSERT_TRUE(DemoOpenPlayback(*g));
    EXPECT_TRUE(g->matchRunning);
    EXPECT_FALSE(g->showScore);
    ASSERT_NE(g->Demo().Playback(), nullptr);
    EXPECT_EQ(g->Demo().Playback()->Duration(), 1500u);
    EXPECT_STREQ(DemoHudText(*g).data(), "Demo 0:00.0 / 0:01.5  1x");

    // With the mode's own sample gone, the next open can only succeed through the file given.
    fs::rename("Samples/Sample-3.frd", "elsewhere.frd");
    g->Demo().SetPlaybackFile(Str("elsewhere.frd"));
    EXPECT_STREQ(g->Demo().PlaybackPath(3).data(), "elsewhere.frd");
    EXPECT_TRUE(DemoOpenPlayback(*g));

    // Another game in the process keeps its own file and playback.
    Game other;
    other.gameType = 3;
    other.isServer = false;
    // Same mode as `g`, so a playback file shared between games would show up here as
    // "elsewhere.frd".
    EXPECT_STREQ(other.Demo().PlaybackPath(3).data(), "Samples/Sample-3.frd");
    EXPECT_EQ(other.Demo().Playback(), nullptr);
    DemoClose(other);
    EXPECT_NE(g->Demo().Playback(), nullptr) << "closing another game's demo leaves this one playing";

    DemoClose(*g);
    EXPECT_EQ(g->Demo().Playback(), nullptr);
}

} // namespace
