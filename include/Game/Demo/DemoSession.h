#pragma once

#include <Game/GameApi.h>
#include <Utils/Str.h>

#include <memory>

class DemoPlayback;
class Game;

// The demo being played in one game, and the file a playback reads; each
// Game owns one (Game::demo).
class GAME_API DemoSession {
public:
    DemoSession();
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // The file a playback reads instead of the mode's sample (the launcher's
    // --demo); an empty path goes back to the sample.
    void SetPlaybackFile(const Str& path) { playbackFile = path; }
    // The file a playback of this mode reads.
    Str PlaybackPath(int gameType) const;

    // The demo being played, null when none.
    DemoPlayback* Playback() const { return playback.get(); }
    // Installs a playback (tests and tools that play bytes they hold); the
    // session owns it from then on. Null drops the current one.
    void SetPlayback(std::unique_ptr<DemoPlayback> next);

private:
    std::unique_ptr<DemoPlayback> playback;
    Str playbackFile;
};

// The demo of a game: the file being recorded (Game::demoFile) or the demo
// being played (Game::demo). The game start opens it, the client step feeds
// the recording, the game end closes it.

// Game start in demo mode: loads the demo. Success sets matchRunning,
// clears showScore and makes the local client id 0. A demo that cannot be
// read is reported on the console and in the log, and demoMode is cleared.
GAME_API bool DemoOpenPlayback(Game& g);
// The level a playback plays: the one the demo names, in its mode (which
// becomes the game's, with its winning score), when the data search path has
// it; otherwise `configuredPath`.
GAME_API Str DemoPlaybackLevel(Game& g, const Str& configuredPath);
// Game start on a client with demoRecording (never on a server, never while
// a demo plays): keeps an older demo of the mode under its dated name, makes
// the directory and opens the file, whose first record names `levelPath`
// (none when it is empty). A file that cannot be opened is reported on the
// console and in the log, and demoRecording is cleared.
GAME_API bool DemoOpenRecording(Game& g, const Str& levelPath = Str());
// The client step calls this for every message received from the server,
// before handling it: appends its record, timed from the game's start.
GAME_API void DemoRecordMessage(Game& g, const unsigned char* message);
// Game end: closes the recording and drops the playback.
GAME_API void DemoClose(Game& g);
// The demo clock line for the HUD; empty when no demo plays.
GAME_API Str DemoHudText(const Game& g);
