-- What each game mode puts into a level, from one description per level:
--   spawns     [team] = {x, y, z, heading}: where the alliance's ships start
--   containers [team] = {x, y, z}          (CAPTURE, COLLECT)
--   techs      {{x, y, z}, ...}            (CAPTURE, COLLECT)
--   ports      {{x, y, z}, ...}            (DOWNLOAD)
--   repairs    [team] = {x, y, z}          (every mode; home of the data)
--   wells      {{x, y, z, state [, cycle]}, ...}
--   guns       {{x, y, z, team}, ...}
--   powerups   {{x, y, z, kind}, ...}
-- A level calls Modes.SetHooks(w, level): its w:SetupTools makes the
-- mode's objects (server only; the clients get them from the server), its
-- w:CreatePlayer the players' ships at the spawns. The objects are made in
-- a fixed order, so two runs of a level agree. The sky and the rocks come
-- from LevelKit.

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

-- Where a player's ship starts: its alliance's spawn point, a little apart
-- for each client so that ships of one team do not start inside each
-- other (nil when the level has no spawn for the team).
function Modes.Spawn(level, client, team)
    local spawn = level.spawns and level.spawns[team]
    if not spawn then
        return nil
    end
    local offset = ((client or 0) % 8) * 25
    return { spawn[1] + offset, spawn[2], spawn[3], spawn[4] or 0 }
end

-- The world's hooks of a mode level: the mode's objects (server only) and
-- the players at the level's spawns.
function Modes.SetHooks(world, level)
    function world:SetupTools()
        Modes.SetupTools(self, level)
    end

    function world:CreatePlayer(client, name, team, shipClass)
        return LevelKit.CreatePlayer(self, client, name, team, shipClass, Modes.Spawn(level, client, team))
    end
end
