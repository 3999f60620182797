-- Explosions and debris: short-lived particle objects. Each draws its
-- particles with a small model (fire and sparks with a flat sprite that
-- faces the eye, wreckage with rock chunks), lives for `life` seconds and
-- is then killed by a delay event.
--
-- A client builds these objects from the class fields alone (the short
-- create message carries only the class, a position and a vector), so the
-- fields below are the whole description of each effect:
--   _xformtype    transform kind
--   numParticles  member variable: its def is the particle count
--   paramN/paramF particle-system kind and its number (speed)
--   scale         size of each particle's model
--   model, texture, sound, collideIsHit, colliderType, collisionMask

class("ParticleEffect", GameObj)
ParticleEffect._xformtype = XFORMTYPE_HPR
ParticleEffect.paramN = PSYS_EXPLODE
ParticleEffect.paramF = 20
ParticleEffect.scale = 0.1
ParticleEffect.collideIsHit = 0
ParticleEffect.colliderType = ColliderType_None
ParticleEffect.collisionMask = 0
ParticleEffect.model = "Debris.mdl"
ParticleEffect.texture = "Spark.tga"
ParticleEffect.sound = ""
ParticleEffect.life = 1
ParticleEffect.subType = 0
ParticleEffect.numParticles = member(GameObjectGetnParticles, GameObjectSetnParticles, 10)

-- new(Class, x, y, z [, dir]): an effect at (x, y, z); dir is the main
-- direction of the particles ({0, 0, 0} or nil: every direction).
function ParticleEffect:init(x, y, z, dir)
    GameObj.init(self, self.class, x, y, z, self.scale)
    local o = self.cptr
    self.nNetClass = NetClass_Particle
    self.nSubType = self.subType
    self.nType = ObjType_Particle
    self.nCollisionMask = self.collisionMask
    GameObjectSetColliderType(o, self.colliderType)
    GameObjectSetCollideIsHit(o, self.collideIsHit)
    GameObjectSetCollideHits(o, 0)
    GameObjectSetMoves(o, 0)
    GameObjectSetRotates(o, 0)
    Combat.UseModel(self, self.model)
    Combat.UseTexture(self, self.texture)
    local cls = rawget(_G, self.class)
    self.numParticles = rawget(cls.numParticles, "def")
    GameObjectSetParticleParams(o, self.paramN, self.paramF, dir or { 0, 0, 0 })
    Combat.PlaySound(self, self.sound)
end

-- Enters the world and arms the timer that removes the effect.
function ParticleEffect:Start()
    self:AddToWorld()
    Event(self.cptr, "expire", EVT_DELAY, ParticleEffect.Expire, math.floor(self.life * 1000))
    return self
end

function ParticleEffect:Expire()
    if not rawget(self, "destroyed") then
        rawset(self, "destroyed", true)
        self:Die()
    end
end

-- Sparks where a laser hits.
class("LaserExplodeParticle", ParticleEffect)
LaserExplodeParticle.subType = 0
LaserExplodeParticle.paramN = PSYS_EXPLODE
LaserExplodeParticle.paramF = 16
LaserExplodeParticle.scale = 0.45
LaserExplodeParticle.model = "Effects/Sprite.mdl"
LaserExplodeParticle.texture = "Spark.tga"
LaserExplodeParticle.sound = "Hit.wav"
LaserExplodeParticle.life = 0.4
LaserExplodeParticle.numParticles = member(GameObjectGetnParticles, GameObjectSetnParticles, 8)

-- Wreckage of a destroyed ship flying apart.
class("SphereExplodeParticle", ParticleEffect)
SphereExplodeParticle.subType = 2
SphereExplodeParticle.paramN = PSYS_EXPLODE
SphereExplodeParticle.paramF = 26
SphereExplodeParticle.scale = 0.1
SphereExplodeParticle.texture = "Asteroid.tga"
SphereExplodeParticle.sound = "ExplosionBig.wav"
SphereExplodeParticle.life = 2.5
SphereExplodeParticle.numParticles = member(GameObjectGetnParticles, GameObjectSetnParticles, 24)

-- The fireball of a missile: a fast ring and a slower cloud, a few
-- metres across.
class("MissileExplodeParticle", ParticleEffect)
MissileExplodeParticle.subType = 1
MissileExplodeParticle.paramN = PSYS_EXPLOSION
MissileExplodeParticle.paramF = 6
MissileExplodeParticle.scale = 1.6
MissileExplodeParticle.model = "Effects/Sprite.mdl"
MissileExplodeParticle.texture = "Explosion.tga"
MissileExplodeParticle.sound = "ExplosionSmall.wav"
MissileExplodeParticle.life = 1.0
MissileExplodeParticle.numParticles = member(GameObjectGetnParticles, GameObjectSetnParticles, 18)

-- The fireball of a ship: the size of a ship, longer and fuller.
class("ShipExplodeParticle", MissileExplodeParticle)
ShipExplodeParticle.subType = 3
ShipExplodeParticle.paramF = 9
ShipExplodeParticle.scale = 2.6
ShipExplodeParticle.sound = ""
ShipExplodeParticle.life = 1.5
ShipExplodeParticle.numParticles = member(GameObjectGetnParticles, GameObjectSetnParticles, 30)

-- A puff of a missile's smoke trail: a few slow grey sprites that spread
-- and fade behind it.
class("SmokePuffParticle", ParticleEffect)
SmokePuffParticle.subType = 4
SmokePuffParticle.paramN = PSYS_EXPLODE
SmokePuffParticle.paramF = 2
SmokePuffParticle.scale = 0.9
SmokePuffParticle.model = "Effects/Sprite.mdl"
SmokePuffParticle.texture = "Smoke.tga"
SmokePuffParticle.life = 0.8
SmokePuffParticle.numParticles = member(GameObjectGetnParticles, GameObjectSetnParticles, 3)

-- One call for each kind of blast.
Explosion = {}

function Explosion.Sparks(pos, normal)
    return new(LaserExplodeParticle, pos[1], pos[2], pos[3], normal):Start()
end

function Explosion.Fireball(pos)
    return new(MissileExplodeParticle, pos[1], pos[2], pos[3]):Start()
end

-- A ship's end: a fireball of a ship's size and its wreckage.
function Explosion.ShipDestroyed(pos)
    new(ShipExplodeParticle, pos[1], pos[2], pos[3]):Start()
    return new(SphereExplodeParticle, pos[1], pos[2], pos[3]):Start()
end

function Explosion.Smoke(pos)
    return new(SmokePuffParticle, pos[1], pos[2], pos[3]):Start()
end
