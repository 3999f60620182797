-- Enemy ships. The game's pilot brain flies them (GameObjectSetPilot) the
-- way it flies a bot or a player's ship: through the ship command, with
-- the same turn rule, weapon cooldowns, missile lock and aim aid as a
-- player's keys. Its skill is the game's difficulty (game_difficulty).
-- What stays here is what a level chooses: which ships come, how strong
-- they are and what they are worth.

-- Kinds of enemy: ship class, strength (health factor), firepower (factor
-- of the ship's laser damage), score, and how far below or above the
-- game's difficulty it is flown (scouts, the first wave, a level lower).
PilotKinds = {
    Scout = { ship = "Ship_Rabbit", strength = 0.8, firepower = 0.5, score = 100, skill = -1 },
    Fighter = { ship = "Ship_Wasp", strength = 1, firepower = 0.6, score = 150, skill = 0 },
    Raider = { ship = "Ship_Seacat", strength = 1, firepower = 0.7, score = 200, skill = 0 },
    Gunship = { ship = "Ship_Bulldog", strength = 1.2, firepower = 0.8, score = 300, skill = 0 },
}

-- What the brain reads from the scripts: the speed its shots are led by.
Pilot = {}
Pilot.boltSpeed = Shot.accels[1]

-- Makes an enemy ship of a kind at pos for a team, flown by the pilot
-- brain. (A fifth argument, the patrol legs of older levels, is not used:
-- the brain looks for the nearest hostile ship itself.)
function Pilot.Spawn(kindName, name, pos, team)
    local kind = PilotKinds[kindName] or PilotKinds.Fighter
    local cls = rawget(_G, kind.ship) or Ship_Wasp
    local ship = new(cls, name, pos[1], pos[2], pos[3])
    ship:SetTeam(team)
    ship.health = math.floor(cls.maxHealth * kind.strength)
    rawset(ship, "kindName", kindName)
    rawset(ship, "laserDamage", math.max(1, math.floor(cls.laserDamage * kind.firepower)))
    ship:AddToWorld()
    GameObjectSetPilot(ship.cptr, 0, kind.skill or 0)
    return ship
end
