#include "Game/App/GameApp.h"
#include "Game/Demo/DemoSession.h"
#include "Game/Host/Reports.h"
#include "Game/Script/ScriptGlobals.h"
#include "Game/Core/Config.h"
#include "Game/Match/Game.h"
#include "Game/Ui/GameView.h"
#include "Game/Core/KeyTables.h"
#include "Game/Console/GameConsole.h"
#include "Game/Script/GameLua.h"
#include "Game/Script/ScriptOutput.h"
#include "Game/World/World.h"
#include "Game/Net/Network.h"
#include "Session/GameNetLink.h"
#include <stdexcept>
#include <Input/InputLua.h>
#include <Input/InputSDL.h>
#include <Input/InputSystem.h>
#include <Sound/SoundLua.h>
#include <Sound/SoundOpenAL.h>
#include <Sound/SoundSystem.h>
#include <Utils/DataPath.h>
#include <Utils/FileName.h>
#include <Utils/Log.h>
#include <Utils/LuaReg.h>
#include <Utils/OSInfo.h>
#include <Utils/Profiler.h>
#include <Utils/SDLWindowSystem.h>
#include <Utils/TimeSystem.h>
#include <Utils/WindowSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexFormat.h>
#include <Vexo/VexoLua.h>
#include <string>
#include <unistd.h>

namespace {

// Double buffered with a 24-bit depth buffer: the far plane of 2600 z-fights
// with 16 bits.
constexpr unsigned kWindowFlags = 0x21;
constexpr float kInputFactor = 0.5f;

const char* SoundDriverName(uint32_t driverInfo)
{
    // The driver kind sits in the top byte and the lower 24 bits are ignored: 0x02000005 selects
    // by 2.
    switch (driverInfo >> 24) {
    case SOUND_DRIVER_DEVICE:
        return "OpenAL Soft";
    case SOUND_DRIVER_NULL:
        return "null sound";
    default:
        return "unknown sound driver";
    }
}

// Joins without tidying the path: "../a.lua" from /home/x becomes "/home/x/../a.lua". If the
// working directory can't be read, the name comes back unchanged and stays relative.
std::string AbsolutePath(const char* name)
{
    if (name[0] == '/')
        return name;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return name;
    return std::string(cwd) + "/" + name;
}

// The settings file's directory becomes the working directory; the name is
// kept whole (made absolute first, so that it still names the file from
// there).
void EnterConfigDirectory()
{
    configFile.toDirSeparator();
    Str path;
    Split2PathFile(configFile, &path, nullptr);
    std::string absolute = AbsolutePath(configFile);
    // A bare file name has no directory part, so the working directory stays as it is. A failed
    // change is only logged, because the absolute name still finds the settings file. Started in
    // /opt with "cfg/My.lua", the program moves to cfg and the name becomes "/opt/cfg/My.lua".
    if (!path.IsEmpty() && chdir(path) != 0)
        LogPrint("GameApp::EntryPoint(): Could not change to directory %s\n", path.data());
    configFile = absolute.c_str();
}

void InitInputOrDie(Application* app, Window* window, const GameView* view)
{
    if (!InputSystem::instance->Init(app, window, view ? view->inputMode : true))
        FatalError("Could not initialize input");
}

void ConfigureSoundSystem()
{
    SoundSystem* sound = SoundSystem::instance;
    sound->Start();
    sound->refDistance = 4;
    sound->listener.flags |= LISTENER_SETUP;
    sound->listener.rolloff = 0.05f;
    sound->SetVolume(static_cast<float>(CfgGetInt("sound_volume", 10)) / 10.0f);
}

void RunScript(const char* statement)
{
    // The leading '=' is Lua's convention for showing a chunk name as it stands in error messages.
    // The result is dropped, so a failing statement doesn't stop the caller.
    LuaDoString(GetLuaState(), statement, "=GameApp");
}

} // namespace

GameApp::GameApp()
{
    SetTitle(strGameName);
}

GameApp::~GameApp() = default;

// Must run after the settings script, or the script would overwrite these values. The team mode
// step comes last so that it works on the overridden settings.
void GameApp::ApplyConfigOverrides()
{
    for (const auto& [key, value] : options.cfgOverrides)
        CfgSetFromText(key.c_str(), value.c_str());
    if (options.hostForOthers)
        CfgEnsureTeamMode();
}

void GameApp::EntryPoint(int argc, char** argv)
{
    // The windowed game's platform: SDL windows and input, OpenAL sound.
    InstallSDLWindowSystem();
    InstallSDLInput();
    InstallOpenALSound();
    TimeSystem::Create();
    startTicks = TimeSystem::Now();

    // The log stays in the directory the program started in.
    std::string logFile = AbsolutePath("Vexo.log");
    if (argc >= 2 && argv[1]) {
        configFile = argv[1];
        EnterConfigDirectory();
    }
    SetLogFile(logFile.c_str());

    GetDate(year, month, day, weekday);
    GetTime(hour, minute, second);
    LogPrint("Game1 starts on %02d.%02d.%d %d:%02d:%02d...\n", day, month, year, hour, minute, second);

    OS_Info osInfo;
    GetOSInfo(osInfo);
    Str osText;
    osInfo.Print(osText);
    LogPrint("Operating system: %s\n", osText.data());

    if (!host.OpenScripts())
        FatalError("Could not open the script state");

    WindowSystem::Create(this, 0);
    if (!WindowSystem::instance)
        FatalError("Could not create windowing system");

    if (!ExistsFile(configFile) || LuaDoFile(GetLuaState(), configFile) != LUA_OK)
        LogPrint("Warning: could not open config file %s\n", configFile.data());
    CfgFillDefaults();
    ApplyConfigOverrides();
    ApplyKeyBindings();

    const int width = CfgWindowWidth();
    const int height = CfgWindowHeight();
    const int depth = CfgGetInt("window_depth", 0);
    const bool fullScreen = CfgGetInt("window_fullscreen", 0) != 0;

    Window* made = WindowSystem::instance->MakeWindow(&title, nullptr, nullptr, fullScreen, width, height,
                                                      depth, kWindowFlags, -1, -1);
    SetWindow(made);
    SetCurWindow(made);
    if (!window)
        FatalError("Could not create window");

    RenderSystem::Create(0);
    if (!RenderSystem::instance)
        FatalError("Could not create rendering system");

    const WindowError opened = window->Open(fullScreen || RenderSystem::instance->GetFullScreenOnly());
    VideoModeInfo mode;
    const int refresh = WindowSystem::instance->GetCurrentMode(mode) ? mode.freq : 0;
    LogPrint("Opened window %dx%dx%d %dHz %sfullscreen\n", window->GetWidth(), window->GetHeight(),
             window->GetRGBDepth(), refresh, window->GetFullScreen() ? "" : "non-");

    if (auto* sdlWindow = dynamic_cast<SDLWindow*>(window)) {
        Str icon;
        if (ResolveDataFile(Str("Icon107.bmp"), icon))
            sdlWindow->SetIcon(icon);
    }

    InputSystem::Create(this, window, static_cast<unsigned>(CfgGetInt("input", 0)));
    if (!InputSystem::instance)
        FatalError("Could not create input system");

    SoundSystem::Create(window->GetWinID(), static_cast<unsigned>(CfgGetInt("sound", 0)), nullptr);
    if (!SoundSystem::instance)
        FatalError("Could not create sound system");
    LogPrint("Using %s\n", SoundDriverName(SoundSystem::instance->DriverInfo()));

    if (opened > 0)
        FatalError("Could not create window:\n%s", WindowSystem::instance->GetWinErrorMsg(opened));
    if (opened < 0)
        LogPrint("Warning: %s\n", WindowSystem::instance->GetWinErrorMsg(opened));

    if (!RenderSystem::instance->Init(window))
        FatalError("Could not create rendering system");
    FindPresentTextureFormats();

    ConfigureSoundSystem();

    Game& hosted = host.MakeGame();
    hosted.Demo().SetPlaybackFile(Str(options.demoFile.c_str()));
    view = std::make_unique<GameView>(hosted, window);
    view->GamePresets();
    if (options.shotFrame > 0)
        view->screenShotAt.Request(options.shotFrame, options.shotFile);

    // The script's error is on the terminal and in the log already.
    if (!host.RunStartupScript())
        throw std::runtime_error("script error during start-up: the game's scripts did not run");

    InitInputOrDie(this, window, view.get());
    InputSystem::instance->SetFactor(kInputFactor * CfgGetFloat("input_mouse_sensitivity", 1.0f));

    RegisterMsgHandler(APPMSG_IDLE, MsgHandlerOf(&GameApp::OnIdleMsg));
    RegisterMsgHandler(APPMSG_WINDOW_ACTIVATE, MsgHandlerOf(&GameApp::OnActivateMsg));
    RegisterMsgHandler(APPMSG_WINDOW_SIZE, MsgHandlerOf(&GameApp::OnSizeMsg));

    loopTicks = TimeSystem::Now();
    const int profile = CfgGetInt("profile", 0);
    if (profile != 0)
        profiler = new Profiler(static_cast<unsigned>(profile));
    inMenu = true;

    // Without a game started at once the replay starts with the menu and
    // goes on into the games it starts, unless the menu already replays a
    // file of its own (ZENDRAK_INPUT_REPLAY); then it waits for the game.
    if (!options.startAtOnce && InputSystem::instance && !InputSystem::instance->IsReplaying())
        StartInputReplay();

    // A game the host starts at once leaves the settings file as it is.
    // A start that fails (no server, a full one, another level) leaves the
    // menu showing why.
    if (options.startAtOnce && !StartConfiguredGame(false)) {
        LogPrint("Could not start the configured game\n");
        if (game->startNameUnknown)
            throw std::runtime_error("the game was not started");
    }
}

bool GameApp::StartConfiguredGame(bool saveSettings)
{
    if (saveSettings)
        RunScript("SaveConfig (\"Config.lua\")");

    // A level that was asked for and is not there is an error; only no
    // level at all plays the first of the list.
    const Str configured = CfgGetStr("game_start_level", "");
    Str path = LevelPath(configured.IsEmpty() ? ScriptGlobalListString("levels", 1) : configured);
    if (!configured.IsEmpty() && !DataFileExists(path))
        return game->RefuseUnknownName("level", configured);
    if (!DataFileExists(path)) {
        LogPrint("Could not find level file\n");
        game->menuMessage = "Could not find level file";
        return false;
    }
    if (InputSystem::instance)
        InputSystem::instance->SetFactor(kInputFactor * CfgGetFloat("input_mouse_sensitivity", 1.0f));
    // Bindings changed from the console since start-up count from this game on.
    ApplyKeyBindings();
    // While a client waits for its server the window stays alive: the menu
    // stands with its banner and Escape gives the start up.
    game->network->waitPump = [this] {
        CheckGenerators();
        return view->WaitingFrame();
    };
    const bool started = host.StartMatch(path);
    game->network->waitPump = nullptr;
    if (!started) {
        // A reason the start gave (a failed connection, a full server, a
        // wrong level, a demo that cannot be opened) has been logged, and is
        // what the menu shows.
        if (game->menuMessage.IsEmpty()) {
            game->menuMessage.printf("Could not start level %s", path.data());
            LogPrint("%s\n", game->menuMessage.data());
        }
        if (game->running)
            game->EndGame();
        return false;
    }
    game->menuMessage.Empty();
    inMenu = false;
    StartInputReplay();
    if (!recordStarted && !options.inputRecord.empty() && InputSystem::instance) {
        recordStarted = true;
        InputSystem::instance->StartRecording(options.inputRecord.c_str());
    }
    return true;
}

void GameApp::StartInputReplay()
{
    if (replayStarted || options.inputReplay.empty() || !InputSystem::instance)
        return;
    replayStarted = true;
    InputSystem::instance->StartReplay(options.inputReplay.c_str());
}

void GameApp::CheckQuitLimits(bool frameRan)
{
    // Frames count only when one was drawn; time counts on every pass, so a
    // game that draws nothing (a demo with nothing to follow) still ends.
    if (frameRan)
        ++framesRun;
    bool quit = options.quitAfterFrames > 0 && framesRun >= options.quitAfterFrames;
    if (options.quitAfterSeconds > 0.0) {
        const uint32_t elapsed = Game::TicksBetween(loopTicks, TimeSystem::Now());
        quit = quit || elapsed >= options.quitAfterSeconds * TimeSystem::TicksPerSecond();
    }
    if (quit && !quitPosted) {
        quitPosted = true;
        PostMsg(APPMSG_QUIT, this, 0, 0);
    }
}

bool GameApp::OnIdleMsg(const Message&)
{
    if (!game || !view)
        return true;
    if (!inMenu) {
        const uint32_t framesBefore = view->camera ? view->camera->GetStats().frames : 0;
        const GameResultCode result = game->OnIdle();
        const uint32_t framesAfter = view->camera ? view->camera->GetStats().frames : 0;
        CheckQuitLimits(framesAfter != framesBefore);
        if (result == GAMERESULT_QUIT) {
            PostMsg(APPMSG_QUIT, this, 0, 0);
        } else if (result == GAMERESULT_END_GAME) {
            // A mission the pilot brain played from the command line ends
            // the program with it (tests, demos); any other game returns to
            // the menu (a client whose server went stays there).
            const bool leave = options.startAtOnce && game->localBot && game->gameType == GAMETYPE_SINGLE;
            game->EndGame();
            inMenu = true;
            if (leave)
                PostMsg(APPMSG_QUIT, this, 0, 0);
        }
        return true;
    }
    const MenuAction action = view->MainMenu();
    CheckQuitLimits(action != MENU_STAY || view->menuFrameRan);
    if (action == MENU_QUIT || action == MENU_QUIT_ESCAPE)
        PostMsg(APPMSG_QUIT, this, 0, 0);
    else if (action == MENU_START_GAME && !StartConfiguredGame(true) && options.startAtOnce)
        LogPrint("Could not start the configured game\n");
    return true;
}

bool GameApp::OnActivateMsg(const Message& msg)
{
    if (msg.param1) {
        if (InputSystem::instance && !InputSystem::instance->IsInitialized())
            InitInputOrDie(this, window, view.get());
        if (SoundSystem::instance)
            SoundSystem::instance->UnPause();
    } else {
        if (InputSystem::instance)
            InputSystem::instance->Release();
        if (SoundSystem::instance)
            SoundSystem::instance->Pause();
    }
    return true;
}

bool GameApp::OnSizeMsg(const Message&)
{
    if (!game || !view)
        return true;
    if (view->camera)
        view->camera->SetViewport(view->camera->GetWindow());
    if (view->console && window) {
        view->console->SetSize(window->GetWidth() - 128, window->GetHeight() - 128, true);
        view->console->SetPos(64, 64);
    }
    return true;
}

void GameApp::ExitPoint(bool crashed)
{
    if (!TimeSystem::instance)
        TimeSystem::Create();
    const uint32_t now = TimeSystem::Now();
    loopTicks = Game::TicksBetween(loopTicks, now);

    ExitReport report;
    report.crashed = crashed;
    if (game)
        FillExitReport(report, *game);

    Str traffic = FormatTrafficReport();
    if (!traffic.IsEmpty())
        LogPrint("%s", traffic.data());

    // Every frame drawn, in games and in the menu: a count kept by a game's
    // camera would be lost with it when the game ends.
    report.frames = static_cast<int>(framesRun);
    // The view ends a running game while its cameras and voices exist;
    // then the game goes, and the script state after the reports.
    view.reset();
    host.EndMatch();

    if (crashed && profiler) {
        Str stack;
        profiler->DumpCallStack(stack);
        LogPrint("\nProfiler call stack:\n---------------\n%s\n\n", stack.data());
    } else if (!crashed) {
        LogPrint("\n");
        if (profiler) {
            Str results;
            profiler->PrintProfileInfo(results);
            LogPrint("Code profiling results:\n%s\n\n", results.data());
        }
    }

    delete profiler;
    profiler = nullptr;
    host.Shutdown();
    SoundSystem::instance = nullptr;
    InputSystem::instance = nullptr;

    GetDate(year, month, day, weekday);
    GetTime(hour, minute, second);
    report.day = day;
    report.month = month;
    report.year = year;
    report.hour = hour;
    report.minute = minute;
    report.second = second;
    report.totalTicks = Game::TicksBetween(startTicks, now);
    report.loopTicks = loopTicks;
    report.ticksPerSecond = TimeSystem::TicksPerSecond();
    Str text = FormatExitReport(report);
    LogPrint("%s", text.data());
}
