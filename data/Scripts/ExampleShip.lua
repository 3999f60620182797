-- An example ship class: a light, quick interceptor built on the combat
-- ship (Ships.lua) with the Rabbit's model. A new ship class is a class
-- derived from CombatShip (or one of the five ships) with a shipName and a
-- model; every other field has the combat ship's value unless set here.
-- Classes are defined at start-up: InitGame.lua runs this file.
--
-- Fly it: zendrak --set player_ship=Ship_Example --single Example

class("Ship_Example", CombatShip)
Ship_Example.shipName = "Example"
Ship_Example.model = "Ships/Rabbit.mdl"
Ship_Example.maxHealth = 70
Ship_Example.topSpeed = 100
Ship_Example.turnRate = 7
Ship_Example.laserDamage = 12
Ship_Example.fireTicks = 120
Ship_Example.missiles = 2
Ship_Example.repairKits = 0
Ship_Example.afterburners = 5
