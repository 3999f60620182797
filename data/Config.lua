-- Zendrak settings: the table cfg. Missing keys take their defaults; the
-- game rewrites this file (through SaveConfig) each time a game is started
-- from the menu.
cfg = {
    window_width = 800,
    window_height = 600,
    window_fullscreen = 0,
    music = 1,               -- background music on
    gfx_texturesize = 0,     -- full-size textures
    player_name = "Player",
    player_ship = "Ship_Wasp",
    player_team = 1,
    game_type = 1,           -- single player
    net_machine_type = 1,    -- this machine is the server
    game_start_level = "Solo",
    game_maxscore = { [2] = 10, [3] = 20, [4] = 10, [5] = 5 },
}
