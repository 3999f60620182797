-- Example: a small practice range. The player's ship starts at the origin
-- looking along +y; two target drones (enemy ships without pilots) wait
-- ahead, the near one right in the line of fire, and a few rocks drift at
-- the sides. Destroy both drones to finish.
--
-- A level is a script run with the world `w` already made: it sets the
-- grid and the sky on `w`, makes its objects with new(Class, ...) and hands
-- them to the world with AddToWorld, and may define w:Preload (what to
-- load before the game starts) and hooks such as w:OnShipDestroyed.
-- Play it: zendrak --single Example

-- The grid: 16 x 16 x 8 cells of 64 units around the origin.
w.xSectors, w.ySectors, w.zSectors = 16, 16, 8
w.sectorSize = 64
WorldInitSectors(w.cptr)

-- The sky: the nebula box, stars and dust, the sun, and light from every
-- side, so that what faces away from the sun is not black (LevelKit.Sky
-- fills in what a level does not give).
LevelKit.Sky(w, {
    box = "Nebula",
    stars = 600,
    bigstars = 6,
    starblink = 0,
    stardust = 200,
    bigdust = 20,
    sun = { size = 8, glowsize = 24, pos = { 26, 38, 12 }, color = { 1, 0.95, 0.8, 1 } },
    ambient = { 0.3, 0.3, 0.35 },
})

function w:Preload()
    LoadModel("Debris.mdl")
    LoadModel(Ship_Example.model)
    LoadModel(Ship_Rabbit.model)
end

-- Rocks at the sides of the range.
for i = 1, 4 do
    new(Rock, "rock" .. i, (i % 2 == 0 and 1 or -1) * 70, 40 + i * 30, (i - 2) * 10, 3):AddToWorld()
end

-- The drones: enemy ships of team 2 that do not move.
local drones = 0
local function drone(name, x, y, z)
    local ship = new(Ship_Rabbit, name, x, y, z)
    ship:SetTeam(2)
    ship.health = 20
    ship:AddToWorld()
    drones = drones + 1
end
drone("Drone 1", -6, 90, 0)
drone("Drone 2", 8, 150, 4)

-- The range is finished when both drones are gone.
function w:OnShipDestroyed(ship, attacker)
    if ship.iClient and ship.iClient >= 0 then
        return
    end
    drones = drones - 1
    if drones == 0 then
        print("Range cleared")
    end
end
