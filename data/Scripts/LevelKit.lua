-- The pieces levels share: the sky, models with a stand-in, scenery and
-- rocks, and the one way a player's ship is made.
--
-- Every machine runs a level and makes the same objects in the same order,
-- and the first load of each resource fixes its library id: these helpers
-- load and make things exactly in the order they are called, nothing more.

LevelKit = {}

-- The model that stands in for a level's model this build does not have.
LevelKit.standIn = "Debris.mdl"

-- The settings of a sky that a level does not give.
local skyDefaults = {
    stars = 900,
    bigstars = 10,
    starTex = "Star.tga",
    starblink = 0.3,
    stardust = 400,
    bigdust = 40,
    stardustdist = 60,
}

-- The order the sky box draws its faces in: front, right, back, left, up,
-- down.
local skyFaces = { "ft", "rt", "bk", "lf", "up", "dn" }

-- A copy of a sky body with the textures it does not name.
local function body(given, defaults)
    local b = {}
    for k, v in pairs(given) do
        b[k] = v
    end
    for k, v in pairs(defaults) do
        if b[k] == nil then
            b[k] = v
        end
    end
    return b
end

-- LevelKit.Sky(world, sky): the sky box Sky/<sky.box>_<face>.tga, the
-- stars and dust (sky's fields, or skyDefaults), and when sky has them the
-- sun (Sun.tga with SunGlow.tga unless it names others), a planet (with
-- PlanetGlow.tga when it has a glowsize) and the ambient light. Sun and
-- planet positions are directions in the sky around the viewer (the sky
-- cube reaches 50 out).
function LevelKit.Sky(world, sky)
    local tex = {}
    for i, f in ipairs(skyFaces) do
        tex[i] = "Sky/" .. sky.box .. "_" .. f .. ".tga"
    end
    world.skyTex = tex
    for k, v in pairs(skyDefaults) do
        if sky[k] ~= nil then
            v = sky[k]
        end
        world[k] = v
    end
    if sky.sun then
        world.sun = body(sky.sun, { texture = "Sun.tga", glowtexture = "SunGlow.tga" })
    end
    if sky.planet then
        world.planet = body(sky.planet, sky.planet.glowsize and { glowtexture = "PlanetGlow.tga" } or {})
    end
    if sky.ambient then
        world.ambientLight = sky.ambient
    end
end

-- The model name if this build has it (it is loaded now), else the stand-in.
function LevelKit.Pick(name, fallback)
    if LoadModel(name, true) then
        return name
    end
    return fallback or LevelKit.standIn
end

-- LevelKit.Scenery(model, name, x, y, z, scale [, how]): a rock of the
-- model in the world. how.faces: it collides against its faces (big rocks
-- and stations); how.lod: the distances of its levels of detail.
function LevelKit.Scenery(model, name, x, y, z, scale, how)
    local rock = new(Rock, name, x, y, z, scale)
    rock:SetModel(model)
    if how and how.faces then
        GameObjectSetColliderType(rock.cptr, ColliderType_Face)
    end
    if how and how.lod then
        rock.lod = how.lod
    end
    rock:AddToWorld()
    return rock
end

-- Rocks, each { model, x, y, z, scale }, made rock1, rock2, ... in the
-- list's order (Scenery's how for all of them).
function LevelKit.Rocks(rocks, how)
    for i, r in ipairs(rocks) do
        LevelKit.Scenery(r[1], "rock" .. i, r[2], r[3], r[4], r[5], how)
    end
end

-- For a level's Preload: the rocks' models, in the list's order.
function LevelKit.PreloadRocks(rocks)
    for _, r in ipairs(rocks) do
        LoadModel(r[1])
    end
end

-- LevelKit.CreatePlayer(world, client, name, team, shipClass [, spawn]):
-- the ship of a player, the one way every level makes it (at the start and
-- on every respawn; the world's CreatePlayer hook calls it). The ship is of
-- the class named (a plain Ship if it names none), in the team of number
-- 1..4 (else in none), at spawn = { x, y, z, heading in degrees } (else at
-- the origin), and the player's HUD shows its slots. The ship notes when it
-- was made (spawnedAt: guns leave a ship alone for its first seconds) and
-- carries the world's shipLight ({ dir = {x, y, z}, color = {r, g, b} }),
-- when the level gives one, which lights the scene around it.
function LevelKit.CreatePlayer(world, client, name, team, shipClass, spawn)
    local cls = rawget(_G, shipClass or "")
    if type(cls) ~= "table" or not isa({ class = shipClass }, Ship) then
        cls = Ship
    end
    local ship = new(cls, name, 0, 0, 0)
    ship.iClient = client
    if team and team >= 1 and team <= 4 then
        ship.nType = BitOr(ObjType_Player, GetTeamByNumber(team))
    end
    world.pc[client] = ship
    ship:AddToWorld()
    if spawn then
        GameObjectSetPos(ship.cptr, spawn[1], spawn[2], spawn[3])
        GameObjectSetRot(ship.cptr, 0, 0, spawn[4] or 0)
    end
    rawset(ship, "spawnedAt", Time())
    local light = rawget(world, "shipLight")
    if type(light) == "table" then
        local l = LightNew()
        LightSetDir(l, light.dir)
        LightSetColor(l, light.color)
        LightSetEnabled(l, 1)
        GameObjectSetLight(ship.cptr, l)
    end
    ship:UpdateSlots()
    return ship
end
