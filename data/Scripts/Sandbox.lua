-- Object classes of the sandbox level: rocks that stand in the way, and
-- rocks that drift and bounce.

class("Rock", GameObj)
Rock.model = "Debris.mdl"

-- new(Rock, name, x, y, z, scale)
function Rock:init(name, x, y, z, scale)
    GameObj.init(self, name, x, y, z, scale)
    self:SetModel(self.model)
    self.nType = ObjType_Scenery
    self.nCollisionMask = ObjType_Any
    GameObjectSetMoves(self.cptr, 0)
    GameObjectSetRotates(self.cptr, 0)
    GameObjectSetCollideHits(self.cptr, 0)
end

class("Drifter", Rock)

-- new(Drifter, name, x, y, z, scale, vx, vy, vz)
function Drifter:init(name, x, y, z, scale, vx, vy, vz)
    Rock.init(self, name, x, y, z, scale)
    GameObjectSetMoves(self.cptr, 1)
    GameObjectSetCollideHits(self.cptr, 1)
    GameObjectSetV(self.cptr, vx or 0, vy or 0, vz or 0)
    self.velMax = 100
    self.bounces = 0
end
