#pragma once

// Result of one frame of the main menu.
enum MenuAction : int {
    MENU_STAY = 0,
    MENU_QUIT = 1,
    MENU_START_GAME = 2,
    MENU_QUIT_ESCAPE = 3, // Escape or the quit entry
};
