#pragma once

#include <string>

// What the command line asks the viewer to do.
struct ViewerOptions {
    std::string model;      // the model file to show
    std::string screenshot; // written after the last frame when not empty
    int frames = 0;         // frames to draw before quitting; 0 runs until closed
    float heading = 30.0f;  // starting orbit angles in degrees
    float pitch = -25.0f;   // negative: the eye above the model
    int lodVerts = 0;       // vertices to draw at the start; 0 draws the whole model
    int width = 800;        // the window's size
    int height = 600;
};

// Fills `out` from argv. False with a message in `error` for an unknown
// option, a missing or malformed value or a missing model name; `help` is
// set for -h/--help (and the result is false).
bool ParseViewerOptions(int argc, char** argv, ViewerOptions& out, std::string& error, bool& help);

// The usage text, ending with a line break.
const char* ViewerUsage();
