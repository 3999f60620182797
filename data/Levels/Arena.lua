-- Arena: an eliminate match among the rocks around a wheel station. Each
-- alliance starts from its own corner of the arena; the alliance whose
-- pilots reach the game's winning number of kills first wins.
--
-- Every machine runs this file and makes the same objects in the same
-- order, so the level's objects have the same indices everywhere. Only the
-- server adds objects later; they reach the clients over the network.

w.xSectors, w.ySectors, w.zSectors = 20, 20, 10
w.sectorSize = 64
WorldInitSectors(w.cptr)

local rockModel = LevelKit.standIn
local bigRock = LevelKit.Pick("Scenery/AsteroidLarge.mdl")
local mediumRock = LevelKit.Pick("Scenery/AsteroidMedium.mdl")
local smallRock = LevelKit.Pick("Scenery/AsteroidSmall.mdl")
local station = LevelKit.Pick("Scenery/Station.mdl")

LevelKit.Sky(w, {
    box = "Nebula",
    stars = 700,
    bigstars = 6,
    stardust = 300,
    bigdust = 30,
    sun = { size = 7, glowsize = 22, pos = { -30, 36, 18 }, color = { 1, 0.9, 0.8, 1 } },
    ambient = { 0.5, 0.5, 0.55 },
})
-- The ships carry a light like the sun's, so the station and the ships
-- read against the dark nebula.
w.shipLight = { dir = { 0.5, -0.6, -0.6 }, color = { 1, 0.95, 0.85 } }

function w:Preload()
    LoadModel(rockModel)
    LoadModel(bigRock)
    LoadModel(mediumRock)
    LoadModel(smallRock)
    LoadModel(station)
    LoadModel(Ship.model)
    Combat.Preload()
end

-- The station in the middle and a fixed ring of rocks around it; both
-- collide against their faces.
local faces = { faces = true }
LevelKit.Scenery(station, "Station", 0, 0, 0, 0.8, faces)
local ring = {
    { bigRock, 320, 120, 40, 0.9 },    { mediumRock, 180, 300, -50, 1 },   { smallRock, -60, 340, 30, 1.3 },
    { bigRock, -300, 200, -60, 0.8 },  { mediumRock, -340, -60, 70, 1.1 }, { smallRock, -200, -280, -20, 1.4 },
    { bigRock, 60, -330, 50, 1 },      { mediumRock, 260, -220, -70, 0.9 }, { smallRock, 380, -40, 10, 1.2 },
    { smallRock, 120, 150, 110, 1.5 }, { smallRock, -140, 90, -120, 1.1 }, { mediumRock, 40, -140, -130, 0.8 },
}
LevelKit.Rocks(ring, faces)

-- Spawn points: one corner per alliance, each facing the middle (heading
-- in degrees) high above the ring of rocks, so that the first seconds of
-- flight are in open space and the alliances see each other over the
-- station. Pilots of one alliance line up side by side.
local spawns = {
    { pos = { -520, -520, 170 }, heading = -45 },
    { pos = { 520, 520, 170 }, heading = 135 },
    { pos = { 520, -520, 170 }, heading = 45 },
    { pos = { -520, 520, 170 }, heading = -135 },
}
w.spawns = spawns

function w:CreatePlayer(client, name, team, shipClass)
    local t = (type(team) == "number" and team >= 1 and team <= 4) and math.floor(team) or 1
    local spawn = spawns[t]
    local c = client or 0
    local offset = (c % 4) * 40 - 60
    local at = { spawn.pos[1] + offset, spawn.pos[2] - offset, spawn.pos[3] + (c % 3) * 20, spawn.heading }
    return LevelKit.CreatePlayer(self, client, name, team, shipClass, at)
end

-- Eliminate has no mode objects; the hook stays for the other modes.
function w:SetupTools()
end
