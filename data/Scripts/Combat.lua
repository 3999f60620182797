-- Rules shared by the weapons, the ships and the enemy pilots: resources,
-- teams and the masks of shots, damage, and small vector helpers.
--
-- Everything here runs on the server (events and ship methods); clients
-- only draw what the server sends.

Combat = {}

-- Every model, texture and sound that a shot, an explosion or a ship may
-- use, loaded in one fixed order so that library ids agree on every
-- machine. Levels call it from their Preload.
Combat.models = {
    "Debris.mdl",
    "Weapons/Laser.mdl",
    "Weapons/Missile.mdl",
    "Ships/Bulldog.mdl",
    "Ships/Cadillac.mdl",
    "Ships/Rabbit.mdl",
    "Ships/Seacat.mdl",
    "Ships/Wasp.mdl",
    "Effects/Sprite.mdl",
}
Combat.textures = {
    "Spark.tga",
    "Explosion.tga",
    "Smoke.tga",
    "LaserGlow.tga",
    "Asteroid.tga",
}
Combat.sounds = {
    "Laser.wav",
    "MissileLaunch.wav",
    "MissileLoop.wav",
    "ExplosionSmall.wav",
    "ExplosionBig.wav",
    "Hit.wav",
    "PickUp.wav",
    "Repair.wav",
}

function Combat.Preload()
    for _, m in ipairs(Combat.models) do
        LoadModel(m)
    end
    for _, t in ipairs(Combat.textures) do
        LoadTexture(t)
    end
    for _, s in ipairs(Combat.sounds) do
        LoadSound(s)
    end
end

-- Resources for one object. The library load comes first so that an object
-- of a level that forgot a name in its Preload still gets it instead of
-- stopping the game; a name that cannot be loaded is skipped.
function Combat.UseModel(obj, name)
    if name and name ~= "" and LoadModel(name) then
        GameObjectLoadModel(obj.cptr, name)
        return true
    end
    return false
end

function Combat.UseTexture(obj, name)
    if name and name ~= "" and LoadTexture(name) then
        GameObjectLoadTexture(obj.cptr, name, TEXF_AUTO)
    end
end

function Combat.PlaySound(obj, name)
    if name and name ~= "" then
        LoadSound(name)
        GameObjectLoadSound(obj.cptr, name)
        GameObjectSoundPlay(obj.cptr)
    end
end

---------------------------------------------------------------------------
-- Teams and masks

-- The team bits of an object's type (0 for a teamless object).
function Combat.TeamBits(obj)
    return GetTeamFromType(obj.nType)
end

-- What a shot of a shooter with the given team bits may hit: every
-- non-team type, objects of the other teams and teamless objects.
function Combat.ShotMask(teamBits)
    return BitOr(0x7FE00, BitAnd(ObjType_AnyTeam, BitNot(teamBits)))
end

-- True when a and b are on the same side (both teamless counts as apart,
-- so that teamless enemies still fight the player).
function Combat.SameSide(a, b)
    local ta, tb = Combat.TeamBits(a), Combat.TeamBits(b)
    return ta ~= 0 and ta == tb
end

---------------------------------------------------------------------------
-- Vectors ({x, y, z} tables and triples)

function Combat.Rows(obj)
    local xf = rawget(obj, "xform")
    local rx, ry, rz = XFormGetRow(xf, 0)
    local fx, fy, fz = XFormGetRow(xf, 1)
    local ux, uy, uz = XFormGetRow(xf, 2)
    return { rx, ry, rz }, { fx, fy, fz }, { ux, uy, uz }
end

function Combat.Dot(a, b)
    return a[1] * b[1] + a[2] * b[2] + a[3] * b[3]
end

function Combat.Sub(a, b)
    return { a[1] - b[1], a[2] - b[2], a[3] - b[3] }
end

function Combat.Length(a)
    return math.sqrt(Combat.Dot(a, a))
end

-- a + b * s
function Combat.AddScaled(a, b, s)
    return { a[1] + b[1] * s, a[2] + b[2] * s, a[3] + b[3] * s }
end

-- The rotation (pitch, roll, heading in degrees) of an object.
function Combat.GetRot(obj)
    local xf = rawget(obj, "xform")
    return HPRXFormGetAX(xf), HPRXFormGetAY(xf), HPRXFormGetAZ(xf)
end

-- An instance is alive while its native object is in the world and its
-- script has not declared it destroyed.
function Combat.Alive(obj)
    return type(obj) == "table" and rawget(obj, "cptr") ~= nil and not rawget(obj, "destroyed")
        and WorldFindObject(w.cptr, obj) ~= nil
end

---------------------------------------------------------------------------
-- Damage

-- Deals damage to whatever a shot hit. Objects with their own rules
-- (ships) have a Damage method; scenery with health below 0 is
-- indestructible and only shows the hit.
function Combat.Hit(target, amount, attacker)
    if type(target) ~= "table" then
        return
    end
    local damage = target.Damage
    if type(damage) == "function" then
        damage(target, amount, attacker)
    end
end
