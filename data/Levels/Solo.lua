-- Solo: the single-player mission. The ship starts at the origin looking
-- along +y into an asteroid field, with a station and a repair base
-- farther out, under a nebula sky with stars, a sun and a gas planet.
--
-- Mission: three waves of enemy ships come out of the field and the
-- station's shadow; the player has three ships. "Mission complete" when
-- every enemy of every wave is destroyed, "Mission failed" when the last
-- ship is lost; then Fire (or Escape) goes back to the menu.
--
-- Score: each enemy is worth its kind's points, each ship left at the end
-- 500 more; the score is shown on the console and in the log at the end.

-- A big grid: the station and the battle need room (1536 x 1536 x 768).
w.xSectors, w.ySectors, w.zSectors = 24, 24, 12
w.sectorSize = 64
WorldInitSectors(w.cptr)

-- Models the level would like; the plain rock stands in for any that this
-- build's content does not have.
local rockModel = LevelKit.standIn
local bigRock = LevelKit.Pick("Scenery/AsteroidLarge.mdl")
local mediumRock = LevelKit.Pick("Scenery/AsteroidMedium.mdl")
local smallRock = LevelKit.Pick("Scenery/AsteroidSmall.mdl")
local station = LevelKit.Pick("Scenery/Station.mdl")
local repairBase = LevelKit.Pick("Objects/RepairBase.mdl")

-- The sky: the nebula, the stars, the sun and a gas planet.
LevelKit.Sky(w, {
    box = "Nebula",
    bigstars = 8,
    sun = { size = 8, glowsize = 26, pos = { 26, 38, 12 }, color = { 1, 0.95, 0.8, 1 } },
    planet = { texture = "PlanetGas.tga", size = 14, pos = { -34, 30, -8 }, color = { 0.9, 0.9, 1, 1 } },
    ambient = { 0.3, 0.3, 0.35 },
})

function w:Preload()
    LoadModel(rockModel)
    LoadModel(bigRock)
    LoadModel(mediumRock)
    LoadModel(smallRock)
    LoadModel(station)
    LoadModel(repairBase)
    LoadModel(Ship.model)
    Combat.Preload()
end

---------------------------------------------------------------------------
-- Scenery

-- Every piece of scenery collides against its faces.
local function scenery(model, name, x, y, z, scale, lod)
    return LevelKit.Scenery(model, name, x, y, z, scale, { faces = true, lod = lod })
end

-- The asteroid field: a fixed scatter, so that every machine makes the
-- same objects in the same order.
local field = {
    { bigRock, -260, 380, 40, 0.8 },   { mediumRock, 140, 260, -60, 1 },  { smallRock, 45, 150, 12, 1.2 },
    { bigRock, 330, 520, 90, 0.9 },    { mediumRock, -320, 200, -90, 0.9 }, { smallRock, -70, 210, -45, 1.5 },
    { mediumRock, 210, 420, 120, 1.1 }, { smallRock, -150, 110, 60, 1 },   { bigRock, 40, 650, -110, 1 },
    { smallRock, 120, 80, -20, 0.8 },  { mediumRock, -140, 520, 150, 0.8 }, { smallRock, 230, 170, 40, 1.3 },
    { smallRock, -40, 330, 70, 1.4 },  { mediumRock, 420, 320, -20, 0.7 }, { smallRock, -380, 430, -10, 1.6 },
    { smallRock, 90, 470, -70, 1.1 },  { mediumRock, -230, 640, -60, 1.2 }, { smallRock, 300, 40, 90, 1 },
}
LevelKit.Rocks(field, { faces = true, lod = { 400, 900, 1400 } })

-- The station far ahead, the repair base to the side, rocks behind the
-- start for looking back.
scenery(station, "Station", 0, 1050, 60, 1, { 700, 1200 })
local base = scenery(repairBase, "Repair base", -420, 60, -80, 1, { 500, 1000 })
base.nNetClass = NetClass_Repair
base.nType = ObjType_ToolRepair
scenery(smallRock, "behind1", -60, -180, 0, 1.2)
scenery(mediumRock, "behind2", 140, -300, 45, 0.8)

-- The repair base mends ships and refills their missiles while they stay
-- near it.
local function mend(self, near)
    for _, ship in pairs(near) do
        if type(ship) == "table" and isa(ship, CombatShip) and ship:Client() and not rawget(ship, "destroyed") then
            if ship.health < ship.maxHealth then
                ship:Repair(5)
            end
            if ship.nAmmo < ship.missiles and Time() % 2000 < 20 then
                ship.nAmmo = ship.nAmmo + 1
                ship:UpdateSlots()
            end
        end
    end
end
function base:Prepare()
    Event(self.cptr, "mend", EVT_DISTANCE, mend, BitOr(ObjType_Player, ObjType_AnyTeam), 90)
end

---------------------------------------------------------------------------
-- The mission

local lives = 3
local playerTeam = 1
local cfg = rawget(_G, "cfg")
if type(cfg) == "table" and type(cfg.player_team) == "number" then
    playerTeam = math.max(1, math.min(4, math.floor(cfg.player_team)))
end
local enemyTeam = playerTeam % 4 + 1

-- Waves: kind, name and start point; the pilots come for the player.
local waves = {
    {
        { "Scout", "Scout 1", { -80, 420, 20 } },
        { "Scout", "Scout 2", { 90, 460, -10 } },
    },
    {
        { "Fighter", "Fighter 1", { -300, 560, 60 } },
        { "Fighter", "Fighter 2", { 250, 600, -40 } },
        { "Scout", "Scout 3", { 0, 700, 100 } },
    },
    {
        { "Raider", "Raider 1", { -200, 850, 0 } },
        { "Gunship", "Gunship", { 0, 880, 40 } },
        { "Fighter", "Fighter 3", { 220, 840, -20 } },
    },
}

w.mission = {
    wave = 0,
    alive = 0,
    kills = 0,
    score = 0,
    lives = lives,
    result = nil,
    resultTime = 0,
}

-- The mission's bookkeeping runs on an invisible object of the level.
local control = new(GameObj, "Mission", 0, 0, 0)
GameObjectSetVisible(control.cptr, 0)
GameObjectSetColliderType(control.cptr, ColliderType_None)
GameObjectSetCollideIsHit(control.cptr, 0)
GameObjectSetCollideHits(control.cptr, 0)
control:AddToWorld()

-- The HUD's line under the scores: the wave, the enemies left and the
-- ships the player has left.
local function showProgress()
    local m = w.mission
    if m.result then
        return
    end
    local text
    if m.wave == 0 then
        text = "Wave 1/" .. #waves .. " coming"
    else
        text = "Wave " .. m.wave .. "/" .. #waves .. ": " .. math.max(0, m.alive) .. " left"
    end
    SetObjective(text .. "   Ships: " .. m.lives)
end

local function clock(ticks)
    local seconds = math.floor(ticks / 1000)
    return string.format("%d:%02d", seconds // 60, seconds % 60)
end

local function finish(text)
    local m = w.mission
    if m.result then
        return
    end
    m.result = text
    m.resultTime = Time()
    if text == "Mission complete" then
        m.score = m.score + 500 * m.lives
    end
    local summary = "Time " .. clock(m.resultTime - (m.startTime or 0)) .. "  Kills " .. m.kills ..
        "  Ships lost " .. (lives - m.lives) .. "  Score " .. m.score
    SetMessageText(text)
    SetMessageText(summary)
    SetObjective("Press Fire or Escape for the menu")
    SetBanner(text .. "  " .. summary)
    -- A run the pilot brain flies for the player ends by itself.
    if type(cfg) == "table" and cfg.player_bot == 1 then
        Event(control.cptr, "leave", EVT_DELAY, function()
            quit()
        end, 3000)
    end
end

local function startWave()
    local m = w.mission
    m.wave = m.wave + 1
    local wave = waves[m.wave]
    if not wave then
        finish("Mission complete")
        return
    end
    for _, e in ipairs(wave) do
        Pilot.Spawn(e[1], e[2], e[3], enemyTeam)
        m.alive = m.alive + 1
    end
    SetMessageText("Wave " .. m.wave .. " of " .. #waves .. ": " .. #wave .. " enemies")
    if m.wave == 1 then
        SetBanner(nil)
    end
    showProgress()
end

local function nextWave(self)
    startWave()
end

-- The briefing: what the mission is, until the first wave comes.
function control:Prepare()
    w.mission.startTime = Time()
    SetBanner("Mission: destroy three waves of raiders. You have " .. lives .. " ships.")
    SetMessageText("Destroy every enemy of " .. #waves .. " waves; the repair base on the left mends you")
    showProgress()
    Event(self.cptr, "wave", EVT_DELAY, nextWave, 4000)
end

-- Kills of enemies and losses of the player's ships.
function w:OnShipDestroyed(ship, attacker)
    local m = self.mission
    if ship:Client() then
        m.lives = m.lives - 1
        if m.lives <= 0 then
            finish("Mission failed")
        end
        showProgress()
        return
    end
    local kind = PilotKinds[rawget(ship, "kindName") or ""]
    m.alive = m.alive - 1
    if type(attacker) == "table" and rawget(attacker, "cptr") and attacker.iClient and attacker.iClient >= 0 then
        m.kills = m.kills + 1
        m.score = m.score + (kind and kind.score or 100)
    end
    showProgress()
    if m.alive <= 0 and not m.result then
        Event(control.cptr, "wave", EVT_DELAY, nextWave, 3000)
    end
end

-- Once the mission is decided the guns fall silent; Fire ends the game a
-- moment after the result, so a shot held at the end does not skip it.
function w:HoldFire(ship)
    local m = self.mission
    if not m.result then
        return false
    end
    if ship:Client() and Time() - m.resultTime > 1500 then
        quit()
    end
    return true
end

-- The player's ship: at the start point, carrying the light the scene is
-- lit by, while ships are left; after the last one Fire ends the game.
function w:CreatePlayer(client, name, team, shipClass)
    local m = self.mission
    if m.result then
        if Time() - m.resultTime > 1500 then
            quit()
        end
        return nil
    end
    local ship = LevelKit.CreatePlayer(self, client, name, team, shipClass)
    local light = LightNew()
    LightSetDir(light, { -0.4, -0.8, 0.45 })
    LightSetColor(light, { 1, 0.95, 0.85 })
    LightSetEnabled(light, 1)
    GameObjectSetLight(ship.cptr, light)
    return ship
end
