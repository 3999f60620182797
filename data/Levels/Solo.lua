-- Solo: a single-player level. The ship starts at the origin looking along
-- +y into a field of asteroids, with a station farther out, under a nebula
-- sky with stars, a sun and a gas planet. Star dust drifts round the ship.

WorldInitSectors(w.cptr)

-- Models the level would like; the plain rock stands in for any that this
-- build's content does not have.
local function pick(name, fallback)
    if LoadModel(name) then
        return name
    end
    return fallback
end

local rockModel = "Debris.mdl"
local bigRock = pick("Scenery/AsteroidLarge.mdl", rockModel)
local mediumRock = pick("Scenery/AsteroidMedium.mdl", rockModel)
local smallRock = pick("Scenery/AsteroidSmall.mdl", rockModel)
local station = pick("Scenery/Station.mdl", rockModel)

-- The sky: six faces (front, right, back, left, up, down), the stars, the
-- sun and a planet. Positions of the sun and the planet are directions in
-- the sky around the viewer (the sky cube reaches 50 out).
w.skyTex = {
    "Sky/Nebula_ft.tga", "Sky/Nebula_rt.tga", "Sky/Nebula_bk.tga",
    "Sky/Nebula_lf.tga", "Sky/Nebula_up.tga", "Sky/Nebula_dn.tga",
}
w.stars = 900
w.bigstars = 8
w.starTex = "Star.tga"
w.starblink = 0.3
w.stardust = 400
w.bigdust = 40
w.stardustdist = 60
w.sun = {
    texture = "Sun.tga", glowtexture = "SunGlow.tga",
    size = 8, glowsize = 26,
    pos = { 26, 38, 12 },
    color = { 1, 0.95, 0.8, 1 },
}
w.planet = {
    texture = "PlanetGas.tga",
    size = 14,
    pos = { -34, 30, -8 },
    color = { 0.9, 0.9, 1, 1 },
}
w.ambientLight = { 0.3, 0.3, 0.35 }

function w:Preload()
    LoadModel(rockModel)
    LoadModel(bigRock)
    LoadModel(mediumRock)
    LoadModel(smallRock)
    LoadModel(station)
    LoadModel(Ship.model)
end

-- The player's ship carries the light the scene is lit by.
function w:CreatePlayer(client, name, team, shipClass)
    local ship = World.CreatePlayer(self, client, name, team, shipClass)
    local light = LightNew()
    LightSetDir(light, { -0.4, -0.8, 0.45 })
    LightSetColor(light, { 1, 0.95, 0.85 })
    LightSetEnabled(light, 1)
    GameObjectSetLight(ship.cptr, light)
    return ship
end

-- The asteroid field: a fixed scatter, so that every machine makes the
-- same objects in the same order.
local field = {
    { bigRock, -60, 140, 10, 4 },  { mediumRock, 40, 110, -20, 3 }, { smallRock, 15, 70, 12, 2 },
    { bigRock, 120, 220, 30, 5 },  { mediumRock, -130, 200, -40, 3 }, { smallRock, -30, 90, -25, 2 },
    { mediumRock, 70, 160, 45, 3 }, { smallRock, -80, 60, 35, 2 },  { bigRock, 0, 300, -60, 6 },
    { smallRock, 55, 40, -10, 1.5 }, { mediumRock, -45, 250, 70, 3 }, { smallRock, 95, 85, 5, 2 },
}
for i, rock in ipairs(field) do
    new(Rock, "rock" .. i, rock[2], rock[3], rock[4], rock[5]):AddToWorld()
end

-- The station far ahead, and rocks behind the start for looking back.
local base = new(Rock, "station", 380, 900, 160, 0.6)
base:SetModel(station)
base:AddToWorld()
new(Rock, "behind1", -50, -120, 0, 3):AddToWorld()
new(Rock, "behind2", 60, -160, 25, 4):AddToWorld()
