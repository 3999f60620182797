-- The five battleships. They share one set of rules (CombatShip): lasers
-- on Fire, missiles on AltFire (homing on the locked target), an
-- equipment slot picked with Slot1..Slot4 or Switch/BackSwitch and used
-- with Use, damage, and destruction with kills, deaths and the message
-- line. They differ in handling and strength.
--
-- Handling: the turn rate is velRotMax degrees per second for each unit
-- of the turn action's state; a held turn key gives 16, a roll key 40 and
-- the mouse up to 255, so a velRotMax of 5 turns at 80 degrees a second
-- on the keys. Forward gives state 1: the top speed is velMax.
--
-- The player's ship has slots on the HUD (client >= 0); enemy ships are
-- flown by the pilot brain (AI.lua) through the same methods.

-- Slots of a player's ship: what the HUD icon shows (a network class) and
-- the name shown when the slot is chosen.
ShipSlots = {
    { icon = NetClass_PowerUP, name = "Lasers" },
    { icon = NetClass_Defgun, name = "Missiles" },
    { icon = NetClass_Repair, name = "Repair kit" },
    { icon = NetClass_Gravity, name = "Afterburner" },
}

class("CombatShip", Ship)
CombatShip.shipName = "Battleship"
CombatShip.maxHealth = 100
CombatShip.topSpeed = 70
CombatShip.turnRate = 5
CombatShip.laserDamage = 10
CombatShip.laserType = 1
CombatShip.fireTicks = 180
CombatShip.missiles = 4
CombatShip.missileType = 1
CombatShip.missileTicks = 700
CombatShip.repairKits = 1
CombatShip.afterburners = 2
CombatShip.gunForward = 9
CombatShip.gunSide = 3
CombatShip.distanceMissileLock = 300
CombatShip.timeMissileLock = 1.5

function CombatShip:init(name, x, y, z)
    LoadModel(self.model)
    Ship.init(self, name, x, y, z)
    if self.skin then
        self:SetSkin(self.skin)
    end
    self.velMax = self.topSpeed
    self.velRotMax = self.turnRate
    self.health = self.maxHealth
    self.nAmmo = self.missiles
    rawset(self, "kits", self.repairKits)
    rawset(self, "boosts", self.afterburners)
    rawset(self, "slot", 1)
    rawset(self, "nextShot", 0)
    rawset(self, "nextMissile", 0)
    rawset(self, "nextUse", 0)
    rawset(self, "nextSwitch", 0)
    rawset(self, "gun", 1)
end

-- A ship takes the team of the given number (1 to 4; anything else:
-- none).
function CombatShip:SetTeam(team)
    local t = 0
    if team and team >= 1 and team <= 4 then
        t = GetTeamByNumber(team)
    end
    self.nType = BitOr(ObjType_Player, t)
end

function CombatShip:GetName()
    return GameObjectGetName(self.cptr)
end

-- The client whose HUD shows this ship's slots, or nil for enemy ships.
function CombatShip:Client()
    local c = self.iClient
    if c and c >= 0 then
        return c
    end
end

function CombatShip:UpdateSlots()
    local client = self:Client()
    if not client then
        return
    end
    local counts = { self.laserType, self.nAmmo, rawget(self, "kits"), rawget(self, "boosts") }
    for i, slot in ipairs(ShipSlots) do
        SetSlot(client, i, slot.icon, math.max(0, math.min(255, counts[i])), slot.name)
    end
    SetActiveSlot(client, rawget(self, "slot"))
end

-- The world's clock in ticks (milliseconds).
local function now()
    return Time()
end

-- Ready when the clock has reached the ship's field `key`; then the field
-- moves on by `ticks`.
local function ready(self, key, ticks)
    local t = now()
    if t < rawget(self, key) then
        return false
    end
    rawset(self, key, t + ticks)
    return true
end

-- Where a shot leaves the ship: in front of it, at one of two guns.
function CombatShip:GunPosition(side)
    local right, front = Combat.Rows(self)
    local pos = Combat.AddScaled(self:GetCenter(), front, self.gunForward)
    return Combat.AddScaled(pos, right, side * self.gunSide)
end

-- Mission rules may stop the ships' weapons (the fight is over).
local function weaponsHeld(self)
    local hold = rawget(w, "HoldFire")
    return type(hold) == "function" and hold(w, self)
end

function CombatShip:Fire(state)
    if state == 0 or rawget(self, "destroyed") or weaponsHeld(self) then
        return
    end
    if not ready(self, "nextShot", self.fireTicks) then
        return
    end
    local gun = rawget(self, "gun")
    rawset(self, "gun", -gun)
    local ax, ay, az = Combat.GetRot(self)
    local pos = self:GunPosition(gun)
    local laser = new(Laser, self, pos, ax, ay, az, self.laserType)
    rawset(laser, "damage", self.laserDamage)
    local aim = self:AssistedAim(pos, Laser.accels[self.laserType] or Laser.accels[1])
    if aim then
        GameObjectSetDir(laser.cptr, aim)
        laser:SetSpeed(rawget(laser, "speed"))
    end
    laser:Launch()
    return laser
end

-- The guns converge on a hostile ship that the ship aims at closely
-- (within about 14 degrees, in range): the direction from pos to where
-- that ship will be when a bolt of the given speed gets there, or nil.
CombatShip.assistCos = 0.97
CombatShip.assistRange = 450

function CombatShip:AssistedAim(pos, speed)
    local sel = rawget(self, "sel")
    if type(sel) ~= "table" or sel == self or not isa(sel, CombatShip) or rawget(sel, "destroyed")
        or Combat.SameSide(self, sel) then
        return nil
    end
    local to = Combat.Sub(sel:GetCenter(), pos)
    local dist = Combat.Length(to)
    if dist < 1 or dist > self.assistRange then
        return nil
    end
    local _, front = Combat.Rows(self)
    if Combat.Dot(to, front) / dist < self.assistCos then
        return nil
    end
    local v = { GameObjectGetvelMovex(sel.cptr), GameObjectGetvelMovey(sel.cptr), GameObjectGetvelMovez(sel.cptr) }
    local lead = Combat.Sub(Combat.AddScaled(sel:GetCenter(), v, dist / speed), pos)
    local l = Combat.Length(lead)
    return { lead[1] / l, lead[2] / l, lead[3] / l }
end

-- A missile homes in on the locked target; without a lock it flies
-- straight.
function CombatShip:AltFire(state)
    if state == 0 or rawget(self, "destroyed") or weaponsHeld(self) or self.nAmmo <= 0 then
        return
    end
    if not ready(self, "nextMissile", self.missileTicks) then
        return
    end
    self.nAmmo = self.nAmmo - 1
    local ax, ay, az = Combat.GetRot(self)
    local target = rawget(self, "selTarget")
    if target == self then
        target = nil
    end
    local missile = new(Missile, self, self:GunPosition(0), ax, ay, az, self.missileType, target)
    missile:Launch()
    if target and self:Client() then
        SetMessage(MSG_LOCK, self:GetName(), GameObjectGetName(target.cptr), target.nNetClass or 0)
    end
    self:UpdateSlots()
    return missile
end

-- Use works the active slot: lasers and missiles fire, a repair kit
-- restores health, the afterburner doubles the top speed for two seconds.
function CombatShip:Use(state)
    if state == 0 or rawget(self, "destroyed") then
        return
    end
    local slot = rawget(self, "slot")
    if slot == 1 then
        return self:Fire(state)
    elseif slot == 2 then
        return self:AltFire(state)
    end
    if not ready(self, "nextUse", 500) then
        return
    end
    if slot == 3 and rawget(self, "kits") > 0 and self.health < self.maxHealth then
        rawset(self, "kits", rawget(self, "kits") - 1)
        self:Repair(math.floor(self.maxHealth * 0.5))
    elseif slot == 4 and rawget(self, "boosts") > 0 and not rawget(self, "boosting") then
        rawset(self, "boosts", rawget(self, "boosts") - 1)
        rawset(self, "boosting", true)
        self.velMax = self.topSpeed * 2
        Event(self.cptr, "boost", EVT_DELAY, CombatShip.EndBoost, 2000)
    end
    self:UpdateSlots()
end

function CombatShip:EndBoost()
    rawset(self, "boosting", nil)
    self.velMax = self.topSpeed
end

function CombatShip:Repair(amount)
    self.health = math.min(self.maxHealth, self.health + amount)
    Combat.PlaySound(self, "Repair.wav")
end

function CombatShip:SelectSlot(slot)
    rawset(self, "slot", slot)
    self:UpdateSlots()
end

local function cycle(self, step)
    if not ready(self, "nextSwitch", 200) then
        return
    end
    self:SelectSlot((rawget(self, "slot") - 1 + step) % #ShipSlots + 1)
end

function CombatShip:Switch(state)
    if state ~= 0 then
        cycle(self, 1)
    end
end

function CombatShip:BackSwitch(state)
    if state ~= 0 then
        cycle(self, -1)
    end
end

function CombatShip:Slot1(state)
    if state ~= 0 then
        self:SelectSlot(1)
    end
end

function CombatShip:Slot2(state)
    if state ~= 0 then
        self:SelectSlot(2)
    end
end

function CombatShip:Slot3(state)
    if state ~= 0 then
        self:SelectSlot(3)
    end
end

function CombatShip:Slot4(state)
    if state ~= 0 then
        self:SelectSlot(4)
    end
end

---------------------------------------------------------------------------
-- Damage and destruction

function CombatShip:Damage(amount, attacker)
    if rawget(self, "destroyed") or amount <= 0 then
        return
    end
    self.health = self.health - amount
    if self.health <= 0 then
        self:Destroyed(attacker)
    end
end

-- The ship blows up: the explosion, the kill for the attacker's client,
-- the death for its own, the message line, the mission's rules, and the
-- ship leaves the world.
function CombatShip:Destroyed(attacker)
    if rawget(self, "destroyed") then
        return
    end
    rawset(self, "destroyed", true)
    Explosion.ShipDestroyed(self:GetCenter())
    local victim = self:GetName()
    local killer = victim
    if type(attacker) == "table" and rawget(attacker, "cptr") and attacker ~= self then
        killer = GameObjectGetName(attacker.cptr)
        local c = attacker.iClient
        if c and c >= 0 then
            IncKills(c)
        end
    end
    local own = self:Client()
    if own then
        IncDeaths(own)
    end
    SetMessage(MSG_ELIMINATE, killer, victim, NetClass_Player)
    local hook = rawget(w, "OnShipDestroyed")
    if type(hook) == "function" then
        hook(w, self, attacker)
    end
    self:Die()
end

-- A ship that leaves the world for any other reason (its client left)
-- is counted as destroyed once.
function CombatShip:OnDestroy()
    rawset(self, "destroyed", true)
end

---------------------------------------------------------------------------
-- The five ships

class("Ship_Rabbit", CombatShip)
Ship_Rabbit.shipName = "Rabbit"
Ship_Rabbit.model = "Ships/Rabbit.mdl"
Ship_Rabbit.maxHealth = 60
Ship_Rabbit.topSpeed = 95
Ship_Rabbit.turnRate = 6.5
Ship_Rabbit.laserDamage = 8
Ship_Rabbit.fireTicks = 140
Ship_Rabbit.missiles = 2
Ship_Rabbit.repairKits = 1
Ship_Rabbit.afterburners = 4
Ship_Rabbit.timeMissileLock = 1.2

class("Ship_Wasp", CombatShip)
Ship_Wasp.shipName = "Wasp"
Ship_Wasp.model = "Ships/Wasp.mdl"
Ship_Wasp.maxHealth = 80
Ship_Wasp.topSpeed = 82
Ship_Wasp.turnRate = 6
Ship_Wasp.laserDamage = 10
Ship_Wasp.fireTicks = 160
Ship_Wasp.missiles = 4
Ship_Wasp.repairKits = 1
Ship_Wasp.afterburners = 3

class("Ship_Seacat", CombatShip)
Ship_Seacat.shipName = "Seacat"
Ship_Seacat.model = "Ships/Seacat.mdl"
Ship_Seacat.maxHealth = 110
Ship_Seacat.topSpeed = 72
Ship_Seacat.turnRate = 5.2
Ship_Seacat.laserDamage = 12
Ship_Seacat.fireTicks = 190
Ship_Seacat.missiles = 4
Ship_Seacat.repairKits = 2
Ship_Seacat.afterburners = 2

class("Ship_Cadillac", CombatShip)
Ship_Cadillac.shipName = "Cadillac"
Ship_Cadillac.model = "Ships/Cadillac.mdl"
Ship_Cadillac.maxHealth = 140
Ship_Cadillac.topSpeed = 66
Ship_Cadillac.turnRate = 4.5
Ship_Cadillac.laserDamage = 12
Ship_Cadillac.laserType = 2
Ship_Cadillac.fireTicks = 220
Ship_Cadillac.missiles = 6
Ship_Cadillac.repairKits = 2
Ship_Cadillac.afterburners = 2
Ship_Cadillac.distanceMissileLock = 340

class("Ship_Bulldog", CombatShip)
Ship_Bulldog.shipName = "Bulldog"
Ship_Bulldog.model = "Ships/Bulldog.mdl"
Ship_Bulldog.maxHealth = 180
Ship_Bulldog.topSpeed = 56
Ship_Bulldog.turnRate = 3.8
Ship_Bulldog.laserDamage = 16
Ship_Bulldog.laserType = 2
Ship_Bulldog.fireTicks = 260
Ship_Bulldog.missiles = 8
Ship_Bulldog.missileType = 2
Ship_Bulldog.repairKits = 3
Ship_Bulldog.afterburners = 1
Ship_Bulldog.timeMissileLock = 1.8

-- DefineShip("Ship_<Name>", fields [, Parent]): a ship class of one's own
-- in one call, as a mod's Scripts/Mod.lua makes it. The class derives from
-- CombatShip (or Parent) and takes the fields given (shipName, model,
-- maxHealth, topSpeed, turnRate, laserDamage, ...; every other field is the
-- parent's; skin, a texture drawn over the model's own). A field the parent has must keep its type: topSpeed = "fast"
-- is an error naming the field. The model joins Combat.models, so every
-- level that runs Combat.Preload can fly the ship; the menu's ship row
-- lists every Ship_<Name> class. Returns the class.
function DefineShip(name, fields, parent)
    if type(name) ~= "string" or not name:match("^Ship_%w") then
        error("DefineShip: the class name is Ship_<Name>, not " .. tostring(name), 2)
    end
    parent = parent or CombatShip
    if type(fields) ~= "table" or not isa({ class = rawget(parent, "__name") }, Ship) then
        error("DefineShip(" .. name .. "): wants a table of fields and a ship class to derive from", 2)
    end
    for k, v in pairs(fields) do
        local inherited = parent[k]
        if inherited ~= nil and type(inherited) ~= "function" and type(v) ~= type(inherited) then
            error(string.format("DefineShip(%s): %s is a %s, not a %s (%s)", name, tostring(k),
                type(inherited), type(v), tostring(v)), 2)
        end
    end
    local cls = class(name, parent)
    for k, v in pairs(fields) do
        cls[k] = v
    end
    local known = false
    for _, m in ipairs(Combat.models) do
        known = known or m == cls.model
    end
    if not known and type(cls.model) == "string" then
        Combat.models[#Combat.models + 1] = cls.model
    end
    if type(cls.skin) == "string" then
        Combat.textures[#Combat.textures + 1] = cls.skin
    end
    return cls
end
