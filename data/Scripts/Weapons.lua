-- Shots: laser bolts that fly straight, and missiles that home in on the
-- target their ship has locked.
--
-- A shot's type is its own type bit plus its team's bit, and its collision
-- mask every non-team type plus the other teams' bits, so that it hits
-- enemies and teamless objects but never its own side. A shot that hits
-- something deals its damage, leaves an explosion and dies; one that hits
-- nothing dies when its life is over.
--
-- accels[subType] is a shot's speed and masses[subType] its mass; a client
-- rebuilds a shot from these and the launch direction alone.

class("Shot", GameObj)
Shot._xformtype = XFORMTYPE_HPR
Shot.collideIsHit = 0
Shot.colliderType = ColliderType_BoundingVolumes
Shot.collisionMask = 0x7FE00
Shot.texture = ""
Shot.sound = ""
Shot.accels = { 300 }
Shot.masses = { 1 }
Shot.life = 1
Shot.damage = 10

-- new(Class, shooter, pos, pitch, roll, heading [, subType])
function Shot:init(shooter, pos, ax, ay, az, subType)
    GameObj.init(self, self.class, pos[1], pos[2], pos[3])
    local o = self.cptr
    subType = subType or 1
    rawset(self, "owner", shooter)
    rawset(self, "damage", self.damage)
    self.nSubType = subType
    self.nNetClass = self.netClass
    local team = Combat.TeamBits(shooter)
    self.nType = BitOr(self.shotType, team)
    self.nCollisionMask = Combat.ShotMask(team)
    GameObjectSetColliderType(o, self.colliderType)
    GameObjectSetCollideIsHit(o, self.collideIsHit)
    GameObjectSetCollideHits(o, 1)
    GameObjectSetRot(o, ax, ay, az)
    Combat.UseModel(self, self.model)
    Combat.UseTexture(self, self.texture)
    self.nMass = self.masses[subType] or 1
    self:SetSpeed(self.accels[subType] or 0)
end

function Shot:SetSpeed(speed)
    rawset(self, "speed", speed)
    GameObjectSetVForward(self.cptr, math.floor(speed))
    self.velMax = speed
end

-- Enters the world with its events: the hit and the end of its life.
function Shot:Launch()
    self:AddToWorld()
    Event(self.cptr, "hit", EVT_COLLIDE, Shot.OnHit, ObjType_Any)
    Event(self.cptr, "expire", EVT_DELAY, Shot.Expire, math.floor(self.life * 1000))
    Combat.PlaySound(self, self.sound)
    return self
end

function Shot:OnHit(other, point, normal)
    if rawget(self, "destroyed") then
        return
    end
    rawset(self, "destroyed", true)
    Combat.Hit(other, rawget(self, "damage"), rawget(self, "owner"))
    self:Explode(point or self:GetCenter(), normal)
    self:Die()
end

function Shot:Expire()
    if not rawget(self, "destroyed") then
        rawset(self, "destroyed", true)
        self:Die()
    end
end

function Shot:Explode(point, normal)
    Explosion.Sparks(point, normal)
end

---------------------------------------------------------------------------

class("Laser", Shot)
Laser.model = "Weapons/Laser.mdl"
Laser.sound = "Laser.wav"
Laser.scale = 1
Laser.shotType = ObjType_Laser
Laser.netClass = NetClass_Laser
Laser.accels = { 320, 380 }
Laser.masses = { 1, 1 }
Laser.life = 1.4
Laser.damage = 10

---------------------------------------------------------------------------

class("Missile", Shot)
Missile.model = "Weapons/Missile.mdl"
Missile.sound = "MissileLaunch.wav"
Missile.shotType = ObjType_Missile
Missile.netClass = NetClass_Missile
Missile.accels = { 150, 190 }
Missile.masses = { 4, 6 }
Missile.life = 6
Missile.damage = 45
-- cosine of the largest turn per steering step (every 50 ms)
Missile.turnCos = 0.985
Missile.steerTicks = 50

-- new(Missile, shooter, pos, pitch, roll, heading, subType, target)
function Missile:init(shooter, pos, ax, ay, az, subType, target)
    Shot.init(self, shooter, pos, ax, ay, az, subType)
    rawset(self, "target", target)
end

function Missile:Launch()
    Shot.Launch(self)
    Event(self.cptr, "steer", EVT_TIMER, Missile.Steer, self.steerTicks)
    return self
end

-- Turns towards the target by at most the missile's turn rate and keeps
-- the speed along the new heading; warns the target's pilot. Every
-- smokeSteps steering steps it leaves a puff of smoke behind.
Missile.smokeSteps = 2

function Missile:Steer()
    if rawget(self, "destroyed") then
        return
    end
    local steps = (rawget(self, "steps") or 0) + 1
    rawset(self, "steps", steps)
    if steps % self.smokeSteps == 0 and rawget(_G, "Explosion") then
        Explosion.Smoke(self:GetCenter())
    end
    local target = rawget(self, "target")
    if not target then
        return
    end
    if not Combat.Alive(target) then
        rawset(self, "target", nil)
        return
    end
    local dir = TurnToDir(self.cptr, target.cptr, self.turnCos)
    if dir then
        GameObjectSetDir(self.cptr, dir)
        GameObjectSetVForward(self.cptr, math.floor(rawget(self, "speed")))
    end
    GameObjectSetTargetFlag(target.cptr, BitOr(GameObjectGetTargetFlag(target.cptr), 8))
end

function Missile:Explode(point, normal)
    Explosion.Fireball(point)
end
