-- Enemy pilots. A pilot flies one ship the way a player would: every
-- think step (a server timer on the ship) it chooses turn and thrust
-- states no larger than the keys give (16 for turning, 1 for thrust),
-- turns them into the ship's rotation and velocity with the ship's own
-- velRotMax and velMax, and pulls the trigger through the ship's Fire and
-- AltFire methods, with their cooldowns, ammunition and missile lock.
--
-- States: patrol (fly between waypoints around a home point), chase
-- (a hostile ship was noticed: turn towards where it will be, fire when
-- the guns point at it), evade (hit hard or about to ram: break away for
-- a moment). A pilot that loses sight of its target returns to patrol.

-- Kinds of enemy: ship class, strength (health factor) and skill.
--   notice   distance at which a hostile ship is noticed
--   range    distance from which the guns are fired
--   aim      cosine of the largest angle off the target at which it fires
--   lead     how much of the target's motion it aims ahead (0 to 1)
--   missiles whether it locks on and fires missiles
--   evade    chance (0 to 1) of breaking away when hit
--   trigger  the shortest time between two shots of the pilot (ms)
--   firepower factor of the ship's laser damage
PilotKinds = {
    Scout = { ship = "Ship_Rabbit", strength = 0.8, notice = 420, range = 240, aim = 0.985, lead = 0.4,
              missiles = false, evade = 0.5, speed = 0.9, trigger = 700, firepower = 0.5, score = 100 },
    Fighter = { ship = "Ship_Wasp", strength = 1, notice = 480, range = 280, aim = 0.99, lead = 0.7,
                missiles = false, evade = 0.35, speed = 0.85, trigger = 550, firepower = 0.6, score = 150 },
    Raider = { ship = "Ship_Seacat", strength = 1, notice = 500, range = 300, aim = 0.99, lead = 0.8,
               missiles = true, evade = 0.3, speed = 0.8, trigger = 500, firepower = 0.7, score = 200 },
    Gunship = { ship = "Ship_Bulldog", strength = 1.2, notice = 540, range = 320, aim = 0.992, lead = 0.9,
                missiles = true, evade = 0.15, speed = 0.75, trigger = 600, firepower = 0.8, score = 300 },
}

Pilot = {}
Pilot.thinkTicks = 40
Pilot.turnKey = 16
Pilot.collideAhead = 70
Pilot.tooClose = 45

local deg = math.deg
local atan = math.atan

local function clamp(v, lo, hi)
    if v < lo then
        return lo
    elseif v > hi then
        return hi
    end
    return v
end

local function normalise(v)
    local l = Combat.Length(v)
    if l < 1e-6 then
        return { 0, 1, 0 }
    end
    return { v[1] / l, v[2] / l, v[3] / l }
end

-- new pilot for a ship: Pilot.Fly(ship, kind, home, waypoints)
function Pilot.Fly(ship, kind, home, waypoints)
    local pilot = setmetatable({
        kind = kind,
        home = home,
        waypoints = waypoints or { { 0, 0, 0 } },
        leg = 1,
        state = "patrol",
        target = nil,
        lockSince = nil,
        evadeUntil = 0,
        evadeDir = nil,
        nextTrigger = 0,
    }, { __index = Pilot })
    rawset(ship, "pilot", pilot)
    Event(ship.cptr, "think", EVT_TIMER, Pilot.Think, Pilot.thinkTicks)
    return pilot
end

-- Makes an enemy ship of a kind at pos for a team, flown by a pilot.
function Pilot.Spawn(kindName, name, pos, team, waypoints)
    local kind = PilotKinds[kindName] or PilotKinds.Fighter
    local cls = rawget(_G, kind.ship) or Ship_Wasp
    local ship = new(cls, name, pos[1], pos[2], pos[3])
    ship:SetTeam(team)
    ship.health = math.floor(cls.maxHealth * kind.strength)
    rawset(ship, "kindName", kindName)
    rawset(ship, "laserDamage", math.max(1, math.floor(cls.laserDamage * kind.firepower)))
    ship:AddToWorld()
    Pilot.Fly(ship, kind, pos, waypoints)
    return ship
end

-- The timer handler: one step of the pilot of this ship.
function Pilot.Think(ship)
    local pilot = rawget(ship, "pilot")
    if not pilot or rawget(ship, "destroyed") then
        return
    end
    pilot:Step(ship, Time())
end

function Pilot:Step(ship, t)
    local target = self.target
    if target and not Combat.Alive(target) then
        target = nil
    end
    local me = ship:GetCenter()
    if not target then
        -- looking round is a wide search of the grid: a few times a second
        if t >= (self.nextLook or 0) then
            self.nextLook = t + 400
            target = self:Notice(ship)
        end
    elseif GameObjectDistance(ship.cptr, target.cptr) > self.kind.notice * 1.5 then
        target = nil
    end
    self.target = target
    if not target then
        self.state = "patrol"
        rawset(ship, "selTarget", nil)
        rawset(ship, "sel", nil)
        return self:Patrol(ship, me)
    end
    local dist = GameObjectDistance(ship.cptr, target.cptr)
    if self.state ~= "evade" and dist < Pilot.tooClose then
        self:BreakAway(ship, target, t)
    end
    if self.state == "evade" then
        if t < self.evadeUntil then
            return self:Steer(ship, self.evadeDir, 1)
        end
        self.state = "chase"
    end
    self.state = "chase"
    return self:Chase(ship, target, me, dist, t)
end

-- The nearest hostile ship within notice distance that is in sight.
function Pilot:Notice(ship)
    local enemies = BitAnd(ObjType_AnyTeam, BitNot(Combat.TeamBits(ship)))
    local near = GameObjectGetNearObjects(ship.cptr, self.kind.notice, BitOr(ObjType_Player, enemies))
    local best, bestDist = nil, nil
    for _, other in pairs(near or {}) do
        if type(other) == "table" and other ~= ship and isa(other, Ship) and not rawget(other, "destroyed")
            and not Combat.SameSide(ship, other) then
            local d = GameObjectDistance(ship.cptr, other.cptr)
            if (not bestDist or d < bestDist) and GameObjectLineOfSight(ship.cptr, other.cptr, ObjType_Scenery) then
                best, bestDist = other, d
            end
        end
    end
    return best
end

function Pilot:Patrol(ship, me)
    local wp = self.waypoints[self.leg]
    local goal = { self.home[1] + wp[1], self.home[2] + wp[2], self.home[3] + wp[3] }
    local to = Combat.Sub(goal, me)
    if Combat.Length(to) < 40 then
        self.leg = self.leg % #self.waypoints + 1
    end
    self:Steer(ship, normalise(to), self.kind.speed * 0.6)
end

local function velocity(obj)
    return { GameObjectGetvelMovex(obj.cptr), GameObjectGetvelMovey(obj.cptr), GameObjectGetvelMovez(obj.cptr) }
end

function Pilot:Chase(ship, target, me, dist, t)
    -- aim where the target will be when a bolt gets there
    local flight = dist / Laser.accels[ship.laserType or 1]
    local aimPoint = Combat.AddScaled(target:GetCenter(), velocity(target), flight * self.kind.lead)
    local dir = normalise(Combat.Sub(aimPoint, me))
    local _, front = Combat.Rows(ship)
    local facing = Combat.Dot(dir, front)
    -- close in fast, slow down near the target to keep it in the sights
    local speed = self.kind.speed
    if dist < self.kind.range * 0.5 then
        speed = speed * 0.5
    end
    self:Steer(ship, dir, speed)
    rawset(ship, "sel", target)
    if dist <= self.kind.range and facing >= self.kind.aim and t >= self.nextTrigger then
        self.nextTrigger = t + self.kind.trigger
        ship:Fire(1)
    end
    self:Lock(ship, target, dist, facing, t)
end

-- The same lock rule as a player's: the target held in a narrow cone
-- within the lock distance for the lock time, then a missile.
function Pilot:Lock(ship, target, dist, facing, t)
    if not self.kind.missiles then
        return
    end
    if dist > ship.distanceMissileLock or facing < 0.97 then
        self.lockSince = nil
        rawset(ship, "selTarget", nil)
        return
    end
    self.lockSince = self.lockSince or t
    if t - self.lockSince >= ship.timeMissileLock * 1000 then
        rawset(ship, "selTarget", target)
        if ship:AltFire(1) then
            self.lockSince = nil
            rawset(ship, "selTarget", nil)
        end
    end
end

-- Breaks away from the target: sideways and up, away from it.
function Pilot:BreakAway(ship, target, t)
    local right, _, up = Combat.Rows(ship)
    local away = normalise(Combat.Sub(ship:GetCenter(), target:GetCenter()))
    local side = (t // 1000) % 2 == 0 and 1 or -1
    self.evadeDir = normalise({
        away[1] + right[1] * side + up[1] * 0.5,
        away[2] + right[2] * side + up[2] * 0.5,
        away[3] + right[3] * side + up[3] * 0.5,
    })
    self.evadeUntil = t + 1500
    self.state = "evade"
end

-- Called by the ship when it takes damage.
function Pilot:Damaged(ship, attacker)
    if type(attacker) == "table" and attacker ~= ship and rawget(attacker, "cptr") and not Combat.SameSide(ship, attacker) then
        self.target = attacker
        -- a fixed sequence instead of a random draw: the same fight every run
        self.hits = (self.hits or 0) + 1
        if self.state ~= "evade" and (self.hits * 37 % 100) / 100 < self.kind.evade then
            self:BreakAway(ship, attacker, Time())
        end
    end
end

-- Turns the ship towards dir and sets its speed (a fraction of velMax),
-- as the turn and thrust actions would; something in the way ahead turns
-- it aside.
function Pilot:Steer(ship, dir, speedFraction)
    local o = ship.cptr
    local obstacle, _, normal = GameObjectCheckSpace(o, Pilot.collideAhead, 8)
    if obstacle and obstacle ~= self.target and normal then
        dir = normalise(Combat.AddScaled(dir, normal, 1.5))
    end
    local right, front, up = Combat.Rows(ship)
    local dx, dy, dz = Combat.Dot(dir, right), Combat.Dot(dir, front), Combat.Dot(dir, up)
    local yaw = deg(atan(dx, dy))
    local pitch = deg(atan(dz, math.sqrt(dx * dx + dy * dy)))
    if dy < 0 and math.abs(pitch) < 1 then
        pitch = 0
    end
    local rate = ship.velRotMax
    -- states that would reach the wanted heading in about 0.15 s, held
    -- to what a turn key gives
    local turn = clamp(yaw / (rate * 0.15), -Pilot.turnKey, Pilot.turnKey)
    local climb = clamp(pitch / (rate * 0.15), -Pilot.turnKey, Pilot.turnKey)
    local _, roll = Combat.GetRot(ship)
    local level = clamp(-roll * 4, -40 * rate, 40 * rate)
    -- turning left is a positive heading rate, pitching up a positive pitch rate
    GameObjectSetVR(o, climb * rate, level, -turn * rate)
    GameObjectSetVForward(o, ship.velMax * clamp(speedFraction, 0, 1))
end
