#pragma once
#include <string>
#include <utility>
#include <vector>

// The launcher's command line.
struct LauncherOptions {
    std::string home;                                      // --home; empty: the default instance directory
    std::vector<std::string> dataDirs;                     // --data, in order
    std::vector<std::pair<std::string, std::string>> sets; // --set and the window shorthands
    bool start = false;                                    // --start or --single
    bool host = false;                                     // --host: a server others join
    std::string inputFile;                                 // --input
    std::string recordFile;                                // --record-input
    long frames = 0;                                       // --frames
    long shotFrame = 0;                                    // --shot-at FRAME FILE
    std::string shotFile;
    double seconds = 0.0; // --seconds
    std::string config;   // CONFIG
    bool help = false;
    std::string dedicated; // --dedicated LEVEL
    long minPlayers = 1;   // --min-players
    long matches = 0;      // --matches (0: for ever)
    std::string demoFile;  // --demo FILE
};

// Parses argv. False with a message in `error` for a bad command line.
bool ParseLauncherOptions(int argc, char** argv, LauncherOptions& options, std::string& error);

// The text of --help.
const char* LauncherUsage();
