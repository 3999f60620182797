-- The tools and things of the modes: alien technology and power-ups that
-- ships pick up, carry and drop; team containers that keep technology;
-- data ports to download from; repair bases; gravity wells; defence guns.
--
-- All behaviour runs on the server (events and ship methods). A script
-- that changes a tool's state marks it for the clients with
-- GameObjectSetNetUpdate. Carried things stay in the world, hidden and
-- out of the collision grid, so that the same objects exist everywhere.
--
-- The message line: picking up is MSG_PICKUP, dropping MSG_DROP, putting
-- technology into the own container MSG_COLLECT, taking it from an enemy
-- container MSG_ATTACK, a finished download MSG_DOWNLOAD, data brought
-- home MSG_COLLECT, a defence gun opening fire MSG_ATTACK.

Tools = {}

-- Every model, texture and sound a tool uses, in one fixed order (library
-- ids travel in messages, so every machine loads the same list).
Tools.models = {
    "Objects/Tech.mdl",
    "Objects/PowerUp.mdl",
    "Objects/Container.mdl",
    "Objects/DataPort.mdl",
    "Objects/GravityWell.mdl",
    "Objects/DefenceGun.mdl",
    "Objects/RepairBase.mdl",
    "Weapons/Laser.mdl",
}
Tools.textures = {}
Tools.sounds = {
    "PickUp.wav",
    "Repair.wav",
    "Laser.wav",
}

-- Loads what the tools use; a level calls it from its Preload, after the
-- weapons' and ships' resources.
function Tools.Preload()
    local combat = rawget(_G, "Combat")
    if type(combat) == "table" and type(combat.Preload) == "function" then
        combat.Preload()
    else
        LoadModel(Ship.model)
    end
    for _, m in ipairs(Tools.models) do
        LoadModel(m)
    end
    for _, t in ipairs(Tools.textures) do
        LoadTexture(t)
    end
    for _, s in ipairs(Tools.sounds) do
        LoadSound(s)
    end
end

---------------------------------------------------------------------------
-- Helpers

function Tools.Alive(obj)
    return type(obj) == "table" and rawget(obj, "cptr") ~= nil and not rawget(obj, "destroyed")
        and WorldFindObject(w.cptr, obj) ~= nil
end

function Tools.Name(obj)
    return GameObjectGetName(obj.cptr)
end

-- The team bit of team number 1..4 (0 for anything else).
function Tools.TeamBit(team)
    if team and team >= 1 and team <= 4 then
        return GetTeamByNumber(team)
    end
    return 0
end

-- The team number 1..4 of an object, 0 when it has none.
function Tools.TeamOf(obj)
    local bits = GetTeamFromType(obj.nType)
    for team = 1, 4 do
        if BitAnd(bits, GetTeamByNumber(team)) ~= 0 then
            return team
        end
    end
    return 0
end

local allianceNames = { "Red", "Green", "Blue", "Yellow" }
function Tools.AllianceName(team)
    return allianceNames[team] or ""
end

function Tools.Center(obj)
    return GameObjectGetCenter(obj.cptr)
end

function Tools.Distance(a, b)
    return GameObjectDistance(a.cptr, b.cptr)
end

-- Objects of mask near obj (its own collider left out), as instances.
function Tools.Near(obj, radius, mask)
    local found = GameObjectGetNearObjects(obj.cptr, radius, mask)
    local result = {}
    for _, o in ipairs(found or {}) do
        if type(o) == "table" and o ~= obj then
            result[#result + 1] = o
        end
    end
    return result
end

-- Player ships of any team (a mask with team bits also finds teamless
-- objects of its types).
Tools.anyShip = BitOr(ObjType_Player, ObjType_AnyTeam)

function Tools.IsShip(obj)
    return type(obj) == "table" and obj.nNetClass == NetClass_Player
end

function Tools.Client(ship)
    local c = ship.iClient
    if c and c >= 0 and c <= 16 then
        return c
    end
end

function Tools.PlaySound(obj, name)
    GameObjectLoadSound(obj.cptr, name)
    GameObjectSoundPlay(obj.cptr)
end

function Tools.Changed(obj)
    GameObjectSetNetUpdate(obj.cptr, 1)
end

-- Damage through the target's own rules when it has them.
function Tools.Hit(target, amount, attacker)
    if type(target.Damage) == "function" then
        target:Damage(amount, attacker)
    else
        target.health = target.health - amount
    end
end

---------------------------------------------------------------------------
-- Tool: the base of every object here

class("Tool", GameObj)
Tool.model = ""
Tool.typeBit = ObjType_Scenery
Tool.netClass = NetClass_Static

-- new(Class, name, x, y, z [, team [, scale]]): a tool of team 1..4 (none
-- for anything else) that stands still.
function Tool:init(name, x, y, z, team, scale)
    GameObj.init(self, name, x, y, z, scale)
    local o = self.cptr
    self:SetModel(self.model)
    self.nNetClass = self.netClass
    self.nType = BitOr(self.typeBit, Tools.TeamBit(team))
    self.nCollisionMask = ObjType_Any
    self.health = 0 -- tools are not destroyed (the HUD shows INF)
    GameObjectSetMoves(o, 0)
    GameObjectSetRotates(o, 0)
    GameObjectSetCollideHits(o, 0)
    rawset(self, "team", Tools.TeamBit(team) ~= 0 and team or 0)
end

-- Enters the world and arms the tool's events.
function Tool:Place()
    self:AddToWorld()
    self:Arm()
    return self
end

function Tool:Arm()
end

---------------------------------------------------------------------------
-- Things to carry: alien technology and power-ups

class("Carryable", Tool)
Carryable.typeBit = ObjType_Powerup
Carryable.watchTicks = 250

function Carryable:Arm()
    Event(self.cptr, "watch", EVT_TIMER, Carryable.Watch, self.watchTicks)
end

function Carryable:Carrier()
    return rawget(self, "carrier")
end

-- While carried: follows the carrier and falls out where it died.
function Carryable:Watch()
    local carrier = rawget(self, "carrier")
    if not carrier then
        return
    end
    if Tools.Alive(carrier) then
        rawset(self, "lastPos", Tools.Center(carrier))
        self:WhileCarried(carrier)
    else
        ShipTool.Drop(carrier, self, rawget(self, "lastPos"))
    end
end

function Carryable:WhileCarried(ship)
end

function Carryable:OnPickUp(ship)
end

function Carryable:OnDrop(ship)
end

-- Hidden and out of the grid while carried or stored; back in space at pos.
function Carryable:Stow()
    GameObjectSetVisible(self.cptr, 0)
    GameObjectSetColliderType(self.cptr, ColliderType_None)
    Tools.Changed(self)
end

function Carryable:Release(pos)
    GameObjectSetPos(self.cptr, pos[1], pos[2], pos[3])
    GameObjectSetColliderType(self.cptr, ColliderType_BoundingVolumes)
    GameObjectSetVisible(self.cptr, 1)
    Tools.Changed(self)
end

class("AlienTech", Carryable)
AlienTech.model = "Objects/Tech.mdl"
AlienTech.netClass = NetClass_Tech

class("PowerUp", Carryable)
PowerUp.model = "Objects/PowerUp.mdl"
PowerUp.netClass = NetClass_PowerUP
-- Kinds (nSubType): 1 regeneration while carried, 2 faster guns while
-- carried.
PowerUp.regenPerWatch = 1

-- new(PowerUp, name, x, y, z, kind)
function PowerUp:init(name, x, y, z, kind)
    Carryable.init(self, name, x, y, z, 0)
    self.nSubType = kind or 1
end

function PowerUp:WhileCarried(ship)
    if self.nSubType == 1 then
        local most = ship.maxHealth or 100
        if ship.health < most then
            ship.health = math.min(most, ship.health + self.regenPerWatch)
        end
    end
end

function PowerUp:OnPickUp(ship)
    local ticks = ship.fireTicks
    if self.nSubType == 2 and type(ticks) == "number" then
        rawset(ship, "fireTicks", math.floor(ticks * 0.6))
    end
end

function PowerUp:OnDrop(ship)
    if self.nSubType == 2 then
        rawset(ship, "fireTicks", nil)
    end
end

---------------------------------------------------------------------------
-- Containers: a team's store of alien technology. Its keeper is the client
-- whose fifth slot shows (and whose count scores) what it holds: the first
-- of the team to put something in, or the next one when the keeper's ship
-- is gone.

class("Container", Tool)
Container.model = "Objects/Container.mdl"
Container.netClass = NetClass_Container
Container.typeBit = ObjType_ToolContainer

function Container:init(name, x, y, z, team)
    Tool.init(self, name, x, y, z, team)
    rawset(self, "contents", {})
end

function Container:Count()
    return #rawget(self, "contents")
end

function Container:UpdateKeeper(ship)
    local client = Tools.Client(ship)
    local keeper = self.iClient
    if not client or keeper == client then
        return
    end
    if keeper < 0 or not Tools.Alive(w.pc[keeper]) then
        if keeper >= 0 then
            SetSlot(keeper, 5, 0, 0, "")
            ScoreUpdate(keeper)
        end
        self.iClient = client
        Tools.Changed(self)
    end
end

-- The keeper's fifth slot shows the contents; the score follows.
function Container:Publish()
    local keeper = self.iClient
    if keeper >= 0 and keeper <= 16 then
        SetSlot(keeper, 5, NetClass_Tech, math.min(255, self:Count()), "Container")
        ScoreUpdate(keeper)
    end
end

function Container:Store(tech)
    local contents = rawget(self, "contents")
    contents[#contents + 1] = tech
    rawset(tech, "store", self)
    local c = Tools.Center(self)
    GameObjectSetPos(tech.cptr, c[1], c[2], c[3])
    Tools.Changed(tech)
end

function Container:Take()
    local contents = rawget(self, "contents")
    local tech = table.remove(contents)
    if tech then
        rawset(tech, "store", nil)
    end
    return tech
end

---------------------------------------------------------------------------
-- Data ports: a ship that presses Use near one starts a download; while
-- it stays in range the data record comes in downloadTicks (leaving the
-- range breaks the download off). It carries the record to its team's
-- repair base to score. A ship that dies loses what it carried. (Use is a
-- key press: a script cannot ask that it be held.)

class("DataPort", Tool)
DataPort.model = "Objects/DataPort.mdl"
DataPort.netClass = NetClass_Static
DataPort.range = 60
DataPort.downloadTicks = 3000
DataPort.watchTicks = 250

function DataPort:Arm()
    rawset(self, "progress", {})
    Event(self.cptr, "download", EVT_TIMER, DataPort.Step, self.watchTicks)
end

function DataPort:Start(ship)
    if ShipTool.HasData(ship) then
        return
    end
    local progress = rawget(self, "progress")
    rawset(ship, "downloadFrom", self)
    progress[ship] = progress[ship] or 0
end

function DataPort:Step()
    local progress = rawget(self, "progress")
    local inRange = {}
    for _, ship in ipairs(Tools.Near(self, self.range, Tools.anyShip)) do
        inRange[ship] = true
        if Tools.IsShip(ship) and rawget(ship, "downloadFrom") == self and not ShipTool.HasData(ship) then
            local done = (progress[ship] or 0) + self.watchTicks
            if done >= self.downloadTicks then
                progress[ship] = nil
                rawset(ship, "downloadFrom", nil)
                ShipTool.TakeData(ship, self)
            else
                progress[ship] = done
            end
        end
    end
    -- Ships that flew off (or were destroyed) start again next time.
    for ship in pairs(progress) do
        if not inRange[ship] then
            progress[ship] = nil
            if rawget(ship, "downloadFrom") == self then
                rawset(ship, "downloadFrom", nil)
            end
        end
    end
    ShipTool.CheckDataCarriers()
end

---------------------------------------------------------------------------
-- Repair bases: heal the ships of their team that stay close, and take in
-- the data they bring.

class("RepairBase", Tool)
RepairBase.model = "Objects/RepairBase.mdl"
RepairBase.netClass = NetClass_Repair
RepairBase.typeBit = ObjType_ToolRepair
RepairBase.range = 80
RepairBase.healPerStep = 5
RepairBase.stepTicks = 500

function RepairBase:Arm()
    Event(self.cptr, "service", EVT_TIMER, RepairBase.Service, self.stepTicks)
end

function RepairBase:Service()
    local team = rawget(self, "team")
    for _, ship in ipairs(Tools.Near(self, self.range, Tools.anyShip)) do
        if Tools.IsShip(ship) and Tools.Alive(ship) and (team == 0 or Tools.TeamOf(ship) == team) then
            local most = ship.maxHealth or 100
            if ship.health < most then
                ship.health = math.min(most, ship.health + self.healPerStep)
            end
            if team ~= 0 then
                ShipTool.DeliverData(ship, self)
            end
        end
    end
end

---------------------------------------------------------------------------
-- Gravity wells: nState 1 pulls objects in, -1 pushes them away, 0 is
-- off (the renderer tints the well by it). A well with a cycle changes its
-- state every cycleTicks through the cycle's states.

class("GravityWell", Tool)
GravityWell.model = "Objects/GravityWell.mdl"
GravityWell.netClass = NetClass_Gravity
GravityWell.typeBit = ObjType_ToolGravWell
GravityWell.range = 200
GravityWell.core = 20
GravityWell.strength = 40 -- units per second at the core's edge
GravityWell.cycleTicks = 8000
GravityWell.mask = BitOr(Tools.anyShip, ObjType_Powerup)

-- new(GravityWell, name, x, y, z, state [, cycle]): cycle is a list of
-- states to go through, e.g. {1, 0, -1, 0}.
function GravityWell:init(name, x, y, z, state, cycle)
    Tool.init(self, name, x, y, z, 0)
    self.nState = state or 1
    rawset(self, "cycle", cycle)
    rawset(self, "cycleAt", 1)
end

function GravityWell:Arm()
    Event(self.cptr, "pull", EVT_DISTANCE, GravityWell.Pull, self.mask, self.range)
    if rawget(self, "cycle") then
        Event(self.cptr, "cycle", EVT_TIMER, GravityWell.NextState, self.cycleTicks)
    end
end

function GravityWell:SetState(state)
    self.nState = state
    Tools.Changed(self)
end

function GravityWell:NextState()
    local cycle = rawget(self, "cycle")
    local i = rawget(self, "cycleAt") % #cycle + 1
    rawset(self, "cycleAt", i)
    self:SetState(cycle[i])
end

-- Every frame with objects in range: moves them towards the core (or
-- away), faster the nearer they are.
function GravityWell:Pull(others)
    local state = self.nState
    local now = Time()
    local last = rawget(self, "lastPull") or now
    rawset(self, "lastPull", now)
    local dt = math.min(0.1, (now - last) / 1000)
    if state == 0 or dt <= 0 then
        return
    end
    local c = Tools.Center(self)
    for _, obj in ipairs(others or {}) do
        if type(obj) == "table" and rawget(obj, "cptr") and not rawget(obj, "carrier") then
            local p = GameObjectGetCenter(obj.cptr)
            local d = { c[1] - p[1], c[2] - p[2], c[3] - p[3] }
            local len = math.sqrt(d[1] * d[1] + d[2] * d[2] + d[3] * d[3])
            if len > self.core and len < self.range then
                local step = state * self.strength * (1 - (len - self.core) / (self.range - self.core)) * dt / len
                local pos = p
                local xf = rawget(obj, "xform")
                if xf then
                    pos = { XFormGetX(xf), XFormGetY(xf), XFormGetZ(xf) }
                end
                GameObjectSetPos(obj.cptr, pos[1] + d[1] * step, pos[2] + d[2] * step, pos[3] + d[3] * step)
                if not Tools.IsShip(obj) then
                    Tools.Changed(obj)
                end
            end
        end
    end
end

---------------------------------------------------------------------------
-- Defence guns: turn towards the nearest ship of an enemy team in range
-- and fire lasers at it while it is in the sights. Ships of their own team
-- and teamless objects are never aimed at.

class("DefenceGun", Tool)
DefenceGun.model = "Objects/DefenceGun.mdl"
DefenceGun.netClass = NetClass_Defgun
DefenceGun.typeBit = ObjType_ToolDefGun
DefenceGun.range = 200
DefenceGun.aimTicks = 100
DefenceGun.aimCos = 0.99
DefenceGun.fireTicks = 400
DefenceGun.muzzle = 14
DefenceGun.damage = 6

function DefenceGun:Arm()
    rawset(self, "nextShot", 0)
    rawset(self, "shots", 0)
    Event(self.cptr, "aim", EVT_TIMER, DefenceGun.Aim, self.aimTicks)
end

-- A ship just made (at the start or on a respawn) is left alone for
-- graceTicks, so that a gun near a spawn point does not meet it with fire.
DefenceGun.graceTicks = 4000

function DefenceGun:IsEnemy(ship)
    local own, other = rawget(self, "team"), Tools.TeamOf(ship)
    local spawned = rawget(ship, "spawnedAt")
    if type(spawned) == "number" and Time() - spawned < self.graceTicks then
        return false
    end
    return Tools.IsShip(ship) and other ~= 0 and other ~= own and Tools.Alive(ship)
end

function DefenceGun:FindTarget()
    local best, bestDist
    for _, ship in ipairs(Tools.Near(self, self.range, Tools.anyShip)) do
        if self:IsEnemy(ship) then
            local d = Tools.Distance(self, ship)
            if not bestDist or d < bestDist then
                best, bestDist = ship, d
            end
        end
    end
    return best
end

function DefenceGun:Aim()
    local target = self:FindTarget()
    if target ~= rawget(self, "target") then
        rawset(self, "target", target)
        if target then
            SetMessage(MSG_ATTACK, Tools.Name(self), Tools.Name(target), NetClass_Player)
        end
    end
    if not target then
        return
    end
    local dir, onTarget = TurnToDir(self.cptr, target.cptr, self.aimCos)
    if dir then
        GameObjectSetDir(self.cptr, dir)
        Tools.Changed(self)
    end
    if onTarget == 1 and Time() >= rawget(self, "nextShot") and GameObjectLineOfSight(self.cptr, target.cptr, 0) then
        rawset(self, "nextShot", Time() + self.fireTicks)
        self:Shoot(target)
    end
end

function DefenceGun:Shoot(target)
    rawset(self, "shots", rawget(self, "shots") + 1)
    rawset(self, "lastShotAt", target)
    local laserClass = rawget(_G, "Laser")
    if type(laserClass) ~= "table" then
        Tools.Hit(target, self.damage, self)
        return
    end
    local c = Tools.Center(self)
    local fx, fy, fz = XFormGetRow(rawget(self, "xform"), 1)
    local pos = { c[1] + fx * self.muzzle, c[2] + fy * self.muzzle, c[3] + fz * self.muzzle }
    local xf = rawget(self, "xform")
    local laser = new(laserClass, self, pos, HPRXFormGetAX(xf), HPRXFormGetAY(xf), HPRXFormGetAZ(xf), 1)
    rawset(laser, "damage", self.damage)
    laser:Launch()
end

---------------------------------------------------------------------------
-- What ships do with the tools: Use picks up what is in reach, puts
-- technology into the own container, takes it from an enemy one,
-- downloads from a data port; with nothing in reach it drops the last
-- thing picked up. A ship carrying nothing with nothing in reach uses its
-- own equipment.

ShipTool.capacity = 3
-- A Use press is new when the previous call is longer ago than this
-- (the ship's Use runs every frame while the key is held).
ShipTool.pressGapTicks = 120

function ShipTool.Carried(ship)
    local list = rawget(ship, "carried")
    if not list then
        list = {}
        rawset(ship, "carried", list)
    end
    return list
end

function ShipTool.PickUp(ship, item)
    local list = ShipTool.Carried(ship)
    if #list >= ShipTool.capacity or rawget(item, "carrier") or rawget(item, "store") then
        return false
    end
    list[#list + 1] = item
    rawset(item, "carrier", ship)
    rawset(item, "lastPos", Tools.Center(ship))
    item:Stow()
    item:OnPickUp(ship)
    Tools.PlaySound(ship, "PickUp.wav")
    SetMessage(MSG_PICKUP, Tools.Name(ship), Tools.Name(item), item.nNetClass)
    return true
end

function ShipTool.Forget(ship, item)
    local list = ShipTool.Carried(ship)
    for i = #list, 1, -1 do
        if list[i] == item then
            table.remove(list, i)
        end
    end
    rawset(item, "carrier", nil)
    item:OnDrop(ship)
end

-- Drops item where the ship is (or at pos); it falls out a little ahead
-- so that the ship does not pick it up again at once.
function ShipTool.Drop(ship, item, pos)
    ShipTool.Forget(ship, item)
    pos = pos or Tools.Center(ship)
    item:Release({ pos[1], pos[2], pos[3] + 8 })
    SetMessage(MSG_DROP, Tools.Name(ship), Tools.Name(item), item.nNetClass)
end

function ShipTool.Nearest(ship, candidates)
    local best, bestDist
    for _, obj in ipairs(candidates) do
        local d = Tools.Distance(ship, obj)
        if not bestDist or d < bestDist then
            best, bestDist = obj, d
        end
    end
    return best
end

local function reach()
    return ShipTool.distancePickup
end

function ShipTool.TryPickUp(ship)
    local items = {}
    for _, o in ipairs(Tools.Near(ship, reach(), ObjType_Powerup)) do
        if isa(o, Carryable) and not rawget(o, "carrier") and GameObjectGetVisible(o.cptr) == 1 then
            items[#items + 1] = o
        end
    end
    local item = ShipTool.Nearest(ship, items)
    return item ~= nil and ShipTool.PickUp(ship, item)
end

function ShipTool.NearContainer(ship)
    local found = {}
    for _, o in ipairs(Tools.Near(ship, reach() + 20, BitOr(ObjType_ToolContainer, ObjType_AnyTeam))) do
        if isa(o, Container) then
            found[#found + 1] = o
        end
    end
    return ShipTool.Nearest(ship, found)
end

-- Puts all carried technology into the own container.
function ShipTool.Deposit(ship, box)
    local stored = 0
    for _, item in ipairs({ table.unpack(ShipTool.Carried(ship)) }) do
        if isa(item, AlienTech) then
            ShipTool.Forget(ship, item)
            box:Store(item)
            stored = stored + 1
        end
    end
    if stored == 0 then
        return false
    end
    box:UpdateKeeper(ship)
    box:Publish()
    SetMessage(MSG_COLLECT, Tools.Name(ship), Tools.AllianceName(rawget(box, "team")), NetClass_Tech)
    return true
end

-- Takes one piece out of an enemy container.
function ShipTool.Steal(ship, box)
    if box:Count() == 0 or #ShipTool.Carried(ship) >= ShipTool.capacity then
        return false
    end
    local tech = box:Take()
    box:Publish()
    SetMessage(MSG_ATTACK, Tools.Name(ship), Tools.AllianceName(rawget(box, "team")), NetClass_Container)
    local list = ShipTool.Carried(ship)
    list[#list + 1] = tech
    rawset(tech, "carrier", ship)
    rawset(tech, "lastPos", Tools.Center(ship))
    return true
end

function ShipTool.NearPort(ship)
    for _, o in ipairs(Tools.Near(ship, DataPort.range, ObjType_Scenery)) do
        if isa(o, DataPort) then
            return o
        end
    end
end

-- Data carried by ships, by client: {ship, count}.
function ShipTool.DataCarriers()
    local carriers = rawget(w, "dataCarriers")
    if not carriers then
        carriers = {}
        rawset(w, "dataCarriers", carriers)
    end
    return carriers
end

function ShipTool.HasData(ship)
    return rawget(ship, "data") ~= nil
end

function ShipTool.TakeData(ship, port)
    rawset(ship, "data", port)
    ShipTool.DataCarriers()[ship] = true
    Tools.PlaySound(ship, "PickUp.wav")
    SetMessage(MSG_DOWNLOAD, Tools.Name(ship), Tools.Name(port), NetClass_Static)
end

function ShipTool.DeliverData(ship, base)
    if not ShipTool.HasData(ship) then
        return false
    end
    rawset(ship, "data", nil)
    ShipTool.DataCarriers()[ship] = nil
    IncScore(ship)
    SetMessage(MSG_COLLECT, Tools.Name(ship), Tools.Name(base), NetClass_Static)
    return true
end

-- A carrier that died drops its data: it is lost.
function ShipTool.CheckDataCarriers()
    local carriers = ShipTool.DataCarriers()
    local lost = {}
    for ship in pairs(carriers) do
        if not Tools.Alive(ship) then
            lost[#lost + 1] = ship
        end
    end
    table.sort(lost, function(a, b)
        return tostring(rawget(a, "name")) < tostring(rawget(b, "name"))
    end)
    for _, ship in ipairs(lost) do
        carriers[ship] = nil
        rawset(ship, "data", nil)
        SetMessage(MSG_DROP, GameObjectGetName(ship.cptr), "data", NetClass_Static)
    end
end

-- One press of Use. Returns true when it did something with a tool.
function ShipTool.Press(ship)
    if ShipTool.TryPickUp(ship) then
        return true
    end
    local box = ShipTool.NearContainer(ship)
    if box then
        local own = rawget(box, "team")
        if own ~= 0 and own == Tools.TeamOf(ship) then
            if ShipTool.Deposit(ship, box) then
                return true
            end
        elseif ShipTool.Steal(ship, box) then
            return true
        end
    end
    local list = ShipTool.Carried(ship)
    if #list > 0 then
        ShipTool.Drop(ship, list[#list])
        return true
    end
    return false
end

-- The ship's Use: the tools first; true when they took the press (also
-- on the frames it stays held).
function ShipTool.Use(ship, state)
    if state == 0 or rawget(ship, "destroyed") then
        return false
    end
    local now = Time()
    local last = rawget(ship, "toolUseAt")
    rawset(ship, "toolUseAt", now)
    local port = ShipTool.NearPort(ship)
    if port then
        port:Start(ship)
        return true
    end
    if last and now - last <= ShipTool.pressGapTicks then
        return rawget(ship, "toolUseTaken") == true
    end
    local taken = ShipTool.Press(ship)
    rawset(ship, "toolUseTaken", taken)
    return taken
end

-- The ships' Use goes to the tools first.
local function routeUse(cls)
    if type(cls) ~= "table" then
        return
    end
    local own = rawget(cls, "Use")
    if not own then
        return
    end
    rawset(cls, "Use", function(self, state)
        if ShipTool.Use(self, state) then
            return
        end
        return own(self, state)
    end)
end
routeUse(Ship)
routeUse(rawget(_G, "CombatShip"))
