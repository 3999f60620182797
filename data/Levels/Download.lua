-- Download: three data ports in the middle of a dark field, each watched
-- by a gravity well that turns from pull to push. Hold Use beside a port
-- to download its data, then fly it to your alliance's repair base to
-- score. A ship that is destroyed loses what it carried.

WorldInitSectors(w.cptr)

LevelKit.Sky(w, {
    box = "Void",
    sun = { size = 5, glowsize = 22, pos = { 10, 44, 8 }, color = { 0.85, 0.9, 1, 1 } },
    planet = {
        texture = "PlanetGas.tga", size = 20, glowsize = 31,
        pos = { -28, 30, 18 }, color = { 1, 1, 1, 1 },
    },
    ambient = { 0.25, 0.25, 0.3 },
})

local level = {
    spawns = {
        { -220, -220, 0, -45 }, { 220, -220, 0, 45 }, { 220, 220, 0, 135 }, { -220, 220, 0, -135 },
    },
    repairs = { { -250, -250, -40 }, { 250, -250, -40 }, { 250, 250, -40 }, { -250, 250, -40 } },
    ports = { { 0, 80, 0 }, { -70, -40, 0 }, { 70, -40, 0 } },
    wells = {
        { 0, 150, 30, 1, { 1, 0, -1, 0 } }, { -130, -75, 30, -1, { -1, 0, 1, 0 } }, { 130, -75, 30, 0, { 0, 1, 0, -1 } },
    },
    guns = { { -220, -250, 20, 1 }, { 250, -220, 20, 2 }, { 220, 250, 20, 3 }, { -250, 220, 20, 4 } },
    powerups = { { 0, 0, 60, 1 }, { 0, 0, -60, 2 } },
}

local rocks = {
    { "Scenery/AsteroidLarge.mdl", 0, 0, -220, 1 }, { "Scenery/AsteroidSmall.mdl", 170, 60, 10, 2 },
    { "Scenery/AsteroidSmall.mdl", -170, 60, -10, 2 }, { "Scenery/AsteroidMedium.mdl", 0, -160, 30, 1 },
}

function w:Preload()
    Tools.Preload()
    LevelKit.PreloadRocks(rocks)
end

LevelKit.Rocks(rocks)

Modes.SetHooks(w, level)
