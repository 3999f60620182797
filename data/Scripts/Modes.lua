-- What each game mode puts into a level, from one description per level:
--   spawns     [team] = {x, y, z, heading}: where the alliance's ships start
--   containers [team] = {x, y, z}          (CAPTURE, COLLECT)
--   techs      {{x, y, z}, ...}            (CAPTURE, COLLECT)
--   ports      {{x, y, z}, ...}            (DOWNLOAD)
--   repairs    [team] = {x, y, z}          (every mode; home of the data)
--   wells      {{x, y, z, state [, cycle]}, ...}
--   guns       {{x, y, z, team}, ...}
--   powerups   {{x, y, z, kind}, ...}
-- A level calls Modes.SetupTools(w, level) from w:SetupTools (server only;
-- the clients get the objects from the server) and Modes.CreatePlayer from
-- w:CreatePlayer. The objects are made in a fixed order, so two runs of a
-- level agree.

Modes = {}

local teamNames = { "Red", "Green", "Blue", "Yellow" }

local function has(mode, ...)
    for _, m in ipairs({ ... }) do
        if mode == m then
            return true
        end
    end
    return false
end

-- Team keys 1..4 in order (pairs would not be).
local function eachTeam(list, fn)
    for team = 1, 4 do
        local p = list and list[team]
        if p then
            fn(team, p)
        end
    end
end

function Modes.SetupTools(world, level)
    local mode = GameType()
    local made = {}
    local function keep(obj)
        made[#made + 1] = obj:Place()
        return obj
    end
    if has(mode, GAMETYPE_CAPTURE, GAMETYPE_COLLECT) then
        eachTeam(level.containers, function(team, p)
            keep(new(Container, teamNames[team] .. " store", p[1], p[2], p[3], team))
        end)
        for i, p in ipairs(level.techs or {}) do
            keep(new(AlienTech, "tech" .. i, p[1], p[2], p[3]))
        end
    end
    if mode == GAMETYPE_DOWNLOAD then
        for i, p in ipairs(level.ports or {}) do
            keep(new(DataPort, "port" .. i, p[1], p[2], p[3]))
        end
    end
    eachTeam(level.repairs, function(team, p)
        keep(new(RepairBase, teamNames[team] .. " base", p[1], p[2], p[3], team))
    end)
    for i, p in ipairs(level.wells or {}) do
        keep(new(GravityWell, "well" .. i, p[1], p[2], p[3], p[4], p[5]))
    end
    for i, p in ipairs(level.guns or {}) do
        keep(new(DefenceGun, "gun" .. i, p[1], p[2], p[3], p[4]))
    end
    for i, p in ipairs(level.powerups or {}) do
        keep(new(PowerUp, "powerup" .. i, p[1], p[2], p[3], p[4]))
    end
    rawset(world, "tools", made)
    return made
end

-- The ship of a player at its alliance's spawn point (a little apart for
-- each client, so that ships of one team do not start inside each other).
function Modes.CreatePlayer(world, level, client, name, team, shipClass)
    local ship = World.CreatePlayer(world, client, name, team, shipClass)
    local spawn = level.spawns and level.spawns[team]
    if ship and spawn then
        local offset = ((client or 0) % 8) * 25
        GameObjectSetPos(ship.cptr, spawn[1] + offset, spawn[2], spawn[3])
        GameObjectSetRot(ship.cptr, 0, 0, spawn[4] or 0)
    end
    return ship
end

-- The settings of the sky every mode level shares: stars and dust.
function Modes.Sky(world, sky)
    -- The order the sky box draws its faces in: front, right, back, left,
    -- up, down.
    local faces = { "ft", "rt", "bk", "lf", "up", "dn" }
    local tex = {}
    for i, f in ipairs(faces) do
        tex[i] = "Sky/" .. sky .. "_" .. f .. ".tga"
    end
    world.skyTex = tex
    world.stars = 900
    world.bigstars = 10
    world.starTex = "Star.tga"
    world.starblink = 0.3
    world.stardust = 400
    world.bigdust = 40
    world.stardustdist = 60
end

-- The rocks of a mode level, each { model, x, y, z, scale }: Preload loads
-- their models, Place makes them rock1, rock2, ... in the list's order, so
-- that every machine gives them the same indices.
function Modes.PreloadRocks(rocks)
    for _, r in ipairs(rocks) do
        LoadModel(r[1])
    end
end

function Modes.PlaceRocks(rocks)
    for i, r in ipairs(rocks) do
        local rock = new(Rock, "rock" .. i, r[2], r[3], r[4], r[5])
        rock:SetModel(r[1])
        rock:AddToWorld()
    end
end

-- The world's hooks of a mode level: the mode's objects (server only) and
-- the players at the level's spawns.
function Modes.SetHooks(world, level)
    function world:SetupTools()
        Modes.SetupTools(self, level)
    end

    function world:CreatePlayer(client, name, team, shipClass)
        return Modes.CreatePlayer(self, level, client, name, team, shipClass)
    end
end
