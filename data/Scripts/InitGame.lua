-- The start-up script: the class system, the classes every level builds on,
-- the list of levels and the settings writer.
--
-- While a game runs no new global may be made, so every global that is
-- assigned later is defined here (w, the world's instance, starts false).

dofile("Scripts/Class.lua")

w = false

-- Level names; the first is the one played when the configured level is
-- missing.
levels = { "Sandbox", "Solo" }

-- The level of each mode, by game type (single player, eliminate, capture,
-- collect, download): the menu starts it once the mode is chosen there, or
-- when no level is configured.
modeLevels = { "Solo", "Arena", "Capture", "Collect", "Download" }

-- Rules of the ship tools.
ShipTool = {
    distancePickup = 40,
}

---------------------------------------------------------------------------
-- Game objects

class("GameObj")
GameObj.__free = GameObjectDelete

GameObj.nCollisionMask = member(GameObjectGetnCollisionMask, GameObjectSetnCollisionMask, 0)
GameObj.nType = member(GameObjectGetnType, GameObjectSetnType, 0)
GameObj.iClient = member(GameObjectGetiClient, GameObjectSetiClient, -1)
GameObj.nNetClass = member(GameObjectGetnNetClass, GameObjectSetnNetClass, 0)
GameObj.nState = member(GameObjectGetnState, GameObjectSetnState, 0)
GameObj.nAmmo = member(GameObjectGetnAmmo, GameObjectSetnAmmo, 0)
GameObj.nMass = member(GameObjectGetnMass, GameObjectSetnMass, 0)
GameObj.nSubType = member(GameObjectGetnSubType, GameObjectSetnSubType, 0)
GameObj.velMax = member(GameObjectGetvelMax, GameObjectSetvelMax, 0)
GameObj.velRotMax = member(GameObjectGetvelRotMax, GameObjectSetvelRotMax, 0)
GameObj.accelMax = member(GameObjectGetaccelMax, GameObjectSetaccelMax, 0)
GameObj.accelRotMax = member(GameObjectGetaccelRotMax, GameObjectSetaccelRotMax, 0)
GameObj.health = member(GameObjectGetHealth, GameObjectSetHealth, 0)
GameObj.numParticles = member(GameObjectGetnParticles, GameObjectSetnParticles, 0)

-- new(Class, name [, x, y, z [, scale]]): a native object with a
-- heading-pitch-roll transform (kept in the field xform) at (x, y, z).
function GameObj:init(name, x, y, z, scale)
    rawset(self, "cptr", GameObjectNew())
    self:SetName(name or "")
    local xform = HPRXFormNew()
    XFormSetScale(xform, scale or 1)
    rawset(self, "xform", xform)
    GameObjectSetXForm(self.cptr, xform)
    GameObjectSetPos(self.cptr, x or 0, y or 0, z or 0)
end

function GameObj:SetName(name)
    rawset(self, "name", name)
    GameObjectSetName(self.cptr, name)
end

-- Hands the object to the world; it enters at the next frame boundary.
function GameObj:AddToWorld()
    WorldAddObject(w.cptr, self)
end

function GameObj:Die()
    WorldDiesObject(w.cptr, self.cptr)
end

function GameObj:SetPos(x, y, z)
    GameObjectSetPos(self.cptr, x, y, z)
end

function GameObj:GetCenter()
    return GameObjectGetCenter(self.cptr)
end

function GameObj:SetModel(file)
    GameObjectLoadModel(self.cptr, file)
    GameObjectLoadTexture(self.cptr, "", TEXF_AUTO)
end

-- A texture of the object's own over its model's material texture (a team
-- colour, a mod's hull); SetSkin("") goes back to the model's. Load the
-- texture in the level's Preload (a ship class's skin joins Combat.textures).
function GameObj:SetSkin(file)
    GameObjectSetSkin(self.cptr, file or "")
end

-- Level objects are prepared once after the level has run.
function GameObj:Prepare()
end

-- Ships of players: control and lock settings, and the action methods the
-- world calls with the action's state.
class("Ship", GameObj)
Ship.distanceMissileLock = 300
Ship.timeMissileLock = 1.5
Ship.model = "Ships/Wasp.mdl"

function Ship:init(name, x, y, z)
    GameObj.init(self, name, x, y, z)
    self:SetModel(self.model)
    self.nNetClass = NetClass_Player
    self.nType = ObjType_Player
    self.nCollisionMask = ObjType_Any
    self.velMax = 50
    self.velRotMax = 4
    self.health = 100
end

function Ship:Fire(state) end
function Ship:AltFire(state) end
function Ship:Use(state) end
function Ship:Switch(state) end
function Ship:BackSwitch(state) end
function Ship:Slot1(state) end
function Ship:Slot2(state) end
function Ship:Slot3(state) end
function Ship:Slot4(state) end

-- What the HUD of the ship's player shows; a plain ship has no slots.
function Ship:UpdateSlots() end

---------------------------------------------------------------------------
-- The world

class("World")
World.__free = WorldDelete

function World:init()
    rawset(self, "cptr", WorldNew(self))
    self.collisions = 1
    self.xSectors, self.ySectors, self.zSectors = 8, 8, 4
    self.sectorSize = 64
    self.gravity = 0
    self.airResist = 0
    self.cushionForceRange = 0
    self.stars = 0
    self.bigstars = 0
    self.stardust = 0
    self.bigdust = 0
    self.stardustdist = 0
    self.pc = {}
end

-- Runs the level script, which fills this world.
function World:Load(path)
    WorldLoad(self.cptr, path)
end

-- Loads what the level's objects use; levels replace it.
function World:Preload()
end

-- Objects of the game mode's rules (server only).
function World:SetupTools()
end

function World:UnPreload()
end

-- The ship of a player (at the start and on every respawn); returns its
-- instance. Levels with spawn points replace it and call
-- LevelKit.CreatePlayer with the spawn.
function World:CreatePlayer(client, name, team, shipClass)
    return LevelKit.CreatePlayer(self, client, name, team, shipClass)
end

---------------------------------------------------------------------------
-- Settings

-- Writes one value as Lua source: strings quoted so that no text in the
-- settings ever becomes code, tables two levels deep (the key bindings are
-- a table of lists).
local function writeValue(v, depth)
    depth = depth or 1
    if type(v) == "string" then
        fwrite(string.format("%q", v))
    elseif type(v) == "number" or type(v) == "boolean" then
        fwrite(tostring(v))
    elseif type(v) == "table" then
        fwrite("{")
        local keys = {}
        for k in pairs(v) do
            if type(k) == "number" or type(k) == "string" then
                keys[#keys + 1] = k
            end
        end
        table.sort(keys, function(a, b)
            return tostring(a) < tostring(b)
        end)
        for _, k in ipairs(keys) do
            local x = v[k]
            local inner = type(x) == "table" and depth < 2
            if type(x) == "string" or type(x) == "number" or type(x) == "boolean" or inner then
                if type(k) == "number" then
                    fwrite("[", tostring(k), "] = ")
                else
                    fwrite("[", string.format("%q", k), "] = ")
                end
                writeValue(x, depth + 1)
                fwrite(", ")
            end
        end
        fwrite("}")
    else
        fwrite("nil")
    end
end

-- Writes the settings table cfg to file as a script that rebuilds it.
function SaveConfig(file)
    local settings = rawget(_G, "cfg")
    if type(settings) ~= "table" then
        return
    end
    writeto(file)
    fwrite("cfg = {\n")
    local keys = {}
    for k in pairs(settings) do
        if type(k) == "string" then
            keys[#keys + 1] = k
        end
    end
    table.sort(keys)
    for _, k in ipairs(keys) do
        fwrite("    [", string.format("%q", k), "] = ")
        writeValue(settings[k])
        fwrite(",\n")
    end
    fwrite("}\n")
    writeto()
end

dofile("Scripts/Sandbox.lua")

-- Combat: shared rules, explosions, shots, the five ships, enemy pilots.
dofile("Scripts/Combat.lua")
dofile("Scripts/Effects.lua")
dofile("Scripts/Weapons.lua")
dofile("Scripts/Ships.lua")
dofile("Scripts/AI.lua")

-- What levels share: the sky, scenery and rocks, the players' ships.
dofile("Scripts/LevelKit.lua")

-- Modes: the tools and things of the modes and what each mode puts into a
-- level; the levels of the modes.
dofile("Scripts/Tools.lua")
dofile("Scripts/Modes.lua")

-- The worked example of a ship class of one's own (see the README).
dofile("Scripts/ExampleShip.lua")
for _, name in ipairs({ "Capture", "Collect", "Download" }) do
    levels[#levels + 1] = name
end
