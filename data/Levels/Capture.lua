-- Capture: four alliance bases at the corners of an asteroid field, each
-- with its container and repair base; alien technology drifts in the
-- middle round a gravity well, guarded by nothing but each base's gun.
-- Bring technology home and keep it there: every container that holds
-- some earns its alliance a point every two seconds.

WorldInitSectors(w.cptr)

LevelKit.Sky(w, {
    box = "Ember",
    sun = { size = 7, glowsize = 30, pos = { -30, 36, 14 }, color = { 1, 0.8, 0.6, 1 } },
    planet = {
        texture = "PlanetRust.tga", size = 16, glowsize = 24.8,
        pos = { 32, 28, -10 }, color = { 1, 0.9, 0.85, 1 },
    },
    ambient = { 0.35, 0.3, 0.3 },
})

local level = {
    spawns = {
        { -200, -200, 0, -45 }, { 200, -200, 0, 45 }, { 200, 200, 0, 135 }, { -200, 200, 0, -135 },
    },
    containers = { { -230, -230, 0 }, { 230, -230, 0 }, { 230, 230, 0 }, { -230, 230, 0 } },
    repairs = { { -230, -170, -40 }, { 170, -230, -40 }, { 230, 170, -40 }, { -170, 230, -40 } },
    techs = {
        { 0, 60, 0 }, { 60, 0, 10 }, { 0, -60, -10 }, { -60, 0, 0 },
        { 40, 40, 30 }, { -40, -40, -30 }, { 40, -40, 20 }, { -40, 40, -20 },
    },
    wells = { { 0, 0, 0, 1, { 1, 0, -1, 0 } } },
    guns = { { -180, -230, 20, 1 }, { 230, -180, 20, 2 }, { 180, 230, 20, 3 }, { -230, 180, 20, 4 } },
    powerups = { { 0, 140, 0, 1 }, { 0, -140, 0, 2 } },
}

-- The rocks stand off the diagonals, so that each alliance's first seconds
-- of flight towards the middle are clear.
local rocks = {
    { "Scenery/AsteroidLarge.mdl", 190, 20, 30, 1 }, { "Scenery/AsteroidMedium.mdl", -150, 30, -30, 1 },
    { "Scenery/AsteroidSmall.mdl", 30, -150, 20, 1.5 }, { "Scenery/AsteroidMedium.mdl", -40, 160, 40, 1 },
    { "Scenery/AsteroidSmall.mdl", 0, 200, -60, 2 }, { "Scenery/AsteroidSmall.mdl", 0, -210, 60, 2 },
}

function w:Preload()
    Tools.Preload()
    LevelKit.PreloadRocks(rocks)
end

LevelKit.Rocks(rocks)

Modes.SetHooks(w, level)
