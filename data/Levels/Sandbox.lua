-- The sandbox: the player's ship at the origin facing a wall of rocks 120
-- units ahead, two rocks drifting into each other at the side, a timer
-- that turns one of them round, a distance event near the wall and a
-- collide event on the drifters.

WorldInitSectors(w.cptr)

function w:Preload()
    LoadModel("Debris.mdl")
    LoadModel(Ship.model)
end

-- The wall: a row of big rocks across the ship's way.
for i = -2, 2 do
    new(Rock, "wall" .. (i + 3), i * 30, 120, 0, 5):AddToWorld()
end

-- Two drifters on a collision course.
local left = new(Drifter, "left", -70, 0, 40, 2, 30, 0, 0)
local right = new(Drifter, "right", 70, 0, 40, 2, -30, 0, 0)
left:AddToWorld()
right:AddToWorld()

local function bounce(self, other, point, normal)
    self.bounces = self.bounces + 1
    GameObjectSetV(self.cptr, -GameObjectGetvelMovex(self.cptr), 0, 0)
end
Event(left.cptr, "bounce", EVT_COLLIDE, bounce, ObjType_Any)
Event(right.cptr, "bounce", EVT_COLLIDE, bounce, ObjType_Any)

-- Every three seconds the left drifter reverses.
w.turns = 0
local function turn(self)
    w.turns = w.turns + 1
    GameObjectSetV(self.cptr, -GameObjectGetvelMovex(self.cptr), 0, 0)
end

-- A marker in front of the wall notices the player coming near it.
local marker = new(GameObj, "marker", 0, 90, 0)
marker:AddToWorld()
w.nearWall = 0
local function near(self, others)
    w.nearWall = w.nearWall + 1
end

-- Events on timers need the object in the world: set them when the level
-- objects are prepared.
function left:Prepare()
    Event(self.cptr, "turn", EVT_TIMER, turn, 3000)
end
function marker:Prepare()
    Event(self.cptr, "near", EVT_DISTANCE, near, ObjType_Player, 40)
end
