/*
 * Opens, feeds and closes demo recordings and playbacks for a Game. The state is split: the Game
 * holds the open file and the mode flags, while its DemoSession owns the loaded playback. For a
 * playback, DemoOpenPlayback has to load the file first, and DemoPlaybackLevel can then take the
 * level and mode from it. For a recording, DemoOpenRecording sets up the file to which
 * DemoRecordMessage appends. DemoClose ends both and may be called when neither is open.
 */
#include <Game/Demo/DemoSession.h>

#include <Game/Match/Game.h>
#include <Game/Core/Config.h>
#include <Game/Demo/DemoFile.h>
#include <Game/Demo/DemoPlayback.h>
#include <Game/Net/Network.h>
#include <Game/Script/ScriptGlobals.h>
#include <Game/Core/GameEnums.h>
#include <Game/World/World.h>
#include <Utils/DataPath.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/TimeSystem.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// One line on the console (which logs what it shows) or, without one, in
// the log.
void Report(const Game& g, const Str& line)
{
    g.ReportLine(line.data());
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

FILE* RecordingFile(const Game& g)
{
    return static_cast<FILE*>(g.demoFile);
}

// Messages handled in one frame share the world's frame start as their time. Before there is a
// world the running clock is used, and without a clock the game's own start, which makes the
// recorded time 0.
uint32_t FrameStartTicks(const Game& g)
{
    if (g.world)
        return g.world->frameStartTime;
    return TimeSystem::instance ? TimeSystem::Now() : g.gameStartTicks;
}

} // namespace

DemoSession::DemoSession() = default;

DemoSession::~DemoSession() = default;

// A file set by name wins. Otherwise this is the same path DemoOpenRecording writes for that mode,
// so a playback finds the last recording.
Str DemoSession::PlaybackPath(int gameType) const
{
    return playbackFile.IsEmpty() ? DemoSamplePath(gameType) : playbackFile;
}

void DemoSession::SetPlayback(std::unique_ptr<DemoPlayback> next)
{
    playback = std::move(next);
}

bool DemoOpenPlayback(Game& g)
{
    // The old playback goes before the new one is read, so a failed load does not leave the
    // earlier demo in place.
    g.Demo().SetPlayback(nullptr);
    const Str path = g.Demo().PlaybackPath(g.gameType);
    auto playback = std::make_unique<DemoPlayback>();
    if (!playback->Load(path)) {
        Str line;
        line.printf("Could not open demo file %s", path.data());
        Report(g, line);
        g.demoMode = false;
        return false;
    }
    Str line;
    line.printf("Playing demo %s", path.data());
    Report(g, line);
    g.Demo().SetPlayback(std::move(playback));
    // StartGame has set these two the other way round; a demo counts as a running match from its
    // first frame.
    g.matchRunning = true;
    g.showScore = false;
    if (netSys)
        netSys->localClientId = 0;
    return true;
}

Str DemoPlaybackLevel(Game& g, const Str& configuredPath)
{
    const DemoPlayback* currentPlayback = g.Demo().Playback();
    if (!currentPlayback || currentPlayback->Level().IsEmpty())
        return configuredPath;
    const Str path = LevelPath(currentPlayback->Level());
    if (!DataFileExists(path)) {
        Str line;
        line.printf("The demo's level %s is not here; playing on %s", path.data(), configuredPath.data());
        Report(g, line);
        return configuredPath;
    }
    // Mode and score limit change together, as the limit depends on the mode. This waits until the
    // level file is known to exist, so the fallbacks above leave the configured mode alone.
    g.gameType = currentPlayback->LevelGameType();
    g.maxScore = CfgMaxScore(g.gameType);
    Str line;
    line.printf("The demo plays %s on level %s", GameTypeName(g.gameType), path.data());
    Report(g, line);
    return path;
}

bool DemoOpenRecording(Game& g, const Str& levelPath)
{
    // Only a client in a live game records. Clearing the flag also keeps DemoRecordMessage from
    // doing anything.
    if (!g.demoRecording || g.isServer || g.demoMode) {
        g.demoRecording = false;
        return false;
    }
    if (FILE* previous = RecordingFile(g))
        std::fclose(previous);
    // Cleared at once, because the early returns below would otherwise leave a pointer to a closed
    // file.
    g.demoFile = nullptr;
    const Str path = DemoSamplePath(g.gameType);
    MakeDirsFor(path);
    Str kept;
    // This has to come before the fopen below, whose "wb" mode would empty an earlier demo of the
    // same name.
    if (!DemoKeepPrevious(path, LocalNow(), &kept)) {
        Str line;
        line.printf("Could not keep the previous demo %s; not recording", path.data());
        Report(g, line);
        g.demoRecording = false;
        return false;
    }
    if (!kept.IsEmpty()) {
        Str line;
        line.printf("Previous demo kept as %s", kept.data());
        Report(g, line);
    }
    FILE* file = std::fopen(path.data(), "wb");
    if (!file) {
        Str line;
        line.printf("Could not open demo file %s for recording", path.data());
        Report(g, line);
        g.demoRecording = false;
        return false;
    }
    g.demoFile = file;
    // The level record goes in ahead of the messages. Without one, DemoPlaybackLevel falls back to
    // the configured level.
    if (!levelPath.IsEmpty())
        DemoWriteLevelRecord(file, levelPath, g.gameType);
    Str line;
    line.printf("Recording demo %s", path.data());
    Report(g, line);
    return true;
}

void DemoRecordMessage(Game& g, const unsigned char* message)
{
    FILE* file = RecordingFile(g);
    if (!g.demoRecording || !file)
        return;
    // Times in the file count from the start of the game, not from the start of the clock.
    const uint32_t time = Game::TicksBetween(g.gameStartTicks, FrameStartTicks(g));
    if (DemoWriteRecord(file, time, message))
        return;
    // A message that is not whole never reaches here from the transport; a
    // failed write (disk full) stops the recording rather than leaving a
    // demo with a hole in it.
    if (std::ferror(file)) {
        Report(g, Str("Could not write the demo file; recording stopped"));
        DemoClose(g);
    }
}

void DemoClose(Game& g)
{
    if (FILE* file = RecordingFile(g))
        std::fclose(file);
    g.demoFile = nullptr;
    g.demoRecording = false;
    g.Demo().SetPlayback(nullptr);
}

Str DemoHudText(const Game& g)
{
    const DemoPlayback* playback = g.Demo().Playback();
    if (!g.demoMode || !playback)
        return Str();
    return DemoTimeText(*playback, g.paused);
}
