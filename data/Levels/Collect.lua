-- Collect: two long lines of bases facing each other across a belt of
-- alien technology around a station. An alliance's score is all the
-- technology in its containers: steal from the others, guard your own.

WorldInitSectors(w.cptr)

LevelKit.Sky(w, {
    box = "Verdant",
    sun = { size = 9, glowsize = 36, pos = { 20, 40, 20 }, color = { 0.9, 1, 0.9, 1 } },
    planet = {
        texture = "PlanetOcean.tga", size = 18, glowsize = 27.9,
        pos = { -36, 24, -12 }, color = { 0.9, 1, 1, 1 },
    },
    ambient = { 0.3, 0.35, 0.32 },
})

local level = {
    spawns = {
        -- each towards the belt in the middle
        { -240, -120, 0, -63.4 }, { 240, -120, 0, 63.4 }, { 240, 120, 0, 116.6 }, { -240, 120, 0, -116.6 },
    },
    containers = { { -260, -160, 0 }, { 260, -160, 0 }, { 260, 160, 0 }, { -260, 160, 0 } },
    repairs = { { -200, -180, -40 }, { 200, -180, -40 }, { 200, 180, -40 }, { -200, 180, -40 } },
    techs = {
        { -120, 0, 0 }, { -80, 20, 20 }, { -40, -20, -20 }, { 0, 30, 10 }, { 40, -30, 0 },
        { 80, 20, -10 }, { 120, 0, 20 }, { -100, -40, 30 }, { 100, 40, -30 }, { 0, -50, 40 },
    },
    wells = { { -150, 0, 0, -1 }, { 150, 0, 0, 1, { 1, 0 } } },
    guns = { { -260, -120, 20, 1 }, { 260, -120, 20, 2 }, { 260, 120, 20, 3 }, { -260, 120, 20, 4 } },
    powerups = { { 0, 100, 0, 2 }, { 0, -100, 0, 1 } },
}

local station = "Scenery/Station.mdl"
local rocks = {
    { "Scenery/AsteroidMedium.mdl", -60, 90, -40, 1 }, { "Scenery/AsteroidMedium.mdl", 60, -90, 40, 1 },
    { "Scenery/AsteroidSmall.mdl", -180, 60, 20, 1.5 }, { "Scenery/AsteroidSmall.mdl", 180, -60, -20, 1.5 },
}

function w:Preload()
    Tools.Preload()
    LoadModel(station)
    LevelKit.PreloadRocks(rocks)
end

LevelKit.Scenery(station, "station", 0, 0, -260, 0.6)
LevelKit.Rocks(rocks)

Modes.SetHooks(w, level)
