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

w.skyTex = {
    "Sky/Nebula_ft.tga", "Sky/Nebula_rt.tga", "Sky/Nebula_bk.tga",
    "Sky/Nebula_lf.tga", "Sky/Nebula_up.tga", "Sky/Nebula_dn.tga",
}
w.stars = 700
w.bigstars = 6
w.starTex = "Star.tga"
w.starblink = 0.3
w.stardust = 300
w.bigdust = 30
w.stardustdist = 60
w.sun = {
    texture = "Sun.tga", glowtexture = "SunGlow.tga",
    size = 7, glowsize = 22,
    pos = { -30, 36, 18 },
    color = { 1, 0.9, 0.8, 1 },
}
w.ambientLight = { 0.3, 0.3, 0.35 }

function w:Preload()
    LoadModel(rockModel)
    LoadModel(bigRock)
    LoadModel(mediumRock)
    LoadModel(smallRock)
    LoadModel(station)
    LoadModel(Ship.model)
    if type(rawget(_G, "Combat")) == "table" and type(Combat.Preload) == "function" then
        Combat.Preload()
    end
end

local function scenery(model, name, x, y, z, scale)
    local rock = new(Rock, name, x, y, z, scale)
    rock:SetModel(model)
    GameObjectSetColliderType(rock.cptr, ColliderType_Face)
    rock:AddToWorld()
    return rock
end

-- The station in the middle and a fixed ring of rocks around it.
scenery(station, "Station", 0, 0, 0, 0.8)
local ring = {
    { bigRock, 320, 120, 40, 0.9 },    { mediumRock, 180, 300, -50, 1 },   { smallRock, -60, 340, 30, 1.3 },
    { bigRock, -300, 200, -60, 0.8 },  { mediumRock, -340, -60, 70, 1.1 }, { smallRock, -200, -280, -20, 1.4 },
    { bigRock, 60, -330, 50, 1 },      { mediumRock, 260, -220, -70, 0.9 }, { smallRock, 380, -40, 10, 1.2 },
    { smallRock, 120, 150, 110, 1.5 }, { smallRock, -140, 90, -120, 1.1 }, { mediumRock, 40, -140, -130, 0.8 },
}
for i, rock in ipairs(ring) do
    scenery(rock[1], "rock" .. i, rock[2], rock[3], rock[4], rock[5])
end

-- Spawn points: one corner per alliance, each facing the station (heading
-- in degrees). Pilots of one alliance line up side by side.
local spawns = {
    { pos = { -520, -520, 0 }, heading = -45 },
    { pos = { 520, 520, 0 }, heading = 135 },
    { pos = { 520, -520, 0 }, heading = 45 },
    { pos = { -520, 520, 0 }, heading = -135 },
}
w.spawns = spawns

local baseCreatePlayer = World.CreatePlayer
function w:CreatePlayer(client, name, team, shipClass)
    local ship = baseCreatePlayer(self, client, name, team, shipClass)
    local t = (type(team) == "number" and team >= 1 and team <= 4) and math.floor(team) or 1
    local spawn = spawns[t]
    local offset = ((client or 0) % 4) * 40 - 60
    ship:SetPos(spawn.pos[1] + offset, spawn.pos[2] - offset, spawn.pos[3] + ((client or 0) % 3) * 20)
    local xform = rawget(ship, "xform")
    if xform then
        HPRXFormSetRot(xform, 0, 0, spawn.heading)
    end
    return ship
end

-- Eliminate has no mode objects; the hook stays for the other modes.
function w:SetupTools()
end
