-- The class system that every level and object script is written in.
--
-- Declaring a class
--   class("Name" [, Parent]) makes the global table Name and returns it.
--   Methods are functions stored in it:  function Name:Fire(state) ... end
--   A class inherits every method and member of its parent that it does not
--   define itself, also those the parent gets after the class was declared.
--   Keys that begin with an underscore are statics: an instance reads them
--   from its own class table only (self._xformtype); class() copies the
--   parent's statics into the new class so that they are there too.
--
-- Making an instance
--   new(Name, ...) makes a table with the raw fields
--     class  the class's global name ("Name")
--     name   the object's script name ("" until set)
--   and then calls Name.init(self, ...) when the class has an init method.
--   Classes backed by a native object set the raw field cptr (the native
--   object's userdata) in init and give the class a __free(cptr) function:
--   the native object is freed with __free when the instance is collected,
--   or earlier by delete(instance).
--
-- Member variables
--   member(get, set, def) declares a field of the native object in a class:
--     GameObj.velMax = member(GameObjectGetvelMax, GameObjectSetvelMax, 0)
--   Reading self.velMax calls get(self.cptr) (def when there is no getter);
--   writing self.velMax = 5 calls set(self.cptr, 5).
--
-- Writing a level (Levels/<name>.lua)
--   The level runs with the world's instance in the global w, and while it
--   runs no new global may be made (use locals and fields of w). It sets the
--   world's settings on w, defines w:Preload() (loads every model, texture
--   and sound the level uses), creates its objects with new(...) and hands
--   them to the world with o:AddToWorld(). See Levels/Sandbox.lua.

local rawget, rawset, getmetatable, setmetatable = rawget, rawset, getmetatable, setmetatable

-- A class table looks up what it lacks in its parent.
tagClass.__index = function(cls, key)
    local parent = rawget(cls, "__parent")
    if parent then
        return parent[key]
    end
end

-- Instances: plain fields are raw; everything else comes from the class.
tagInstance.__index = InstanceGetTable

tagInstance.__newindex = function(self, key, value)
    local cls = rawget(_G, rawget(self, "class"))
    local d = cls and cls[key]
    if getmetatable(d) == tagCMemberVar then
        local set, cptr = rawget(d, "set"), rawget(self, "cptr")
        if set and cptr then
            set(cptr, value)
            return
        end
    end
    rawset(self, key, value)
end

-- Frees the native object of an instance that nobody holds any more.
local function free(self)
    local cptr = rawget(self, "cptr")
    if cptr == nil then
        return
    end
    local cls = rawget(_G, rawget(self, "class"))
    local release = cls and cls.__free
    -- false: the object only died and is freed later, keep the handle
    if release and release(cptr) ~= false then
        rawset(self, "cptr", nil)
    end
end
tagInstance.__gc = free

function class(name, parent)
    local cls = setmetatable({ __name = name, __parent = parent }, tagClass)
    if parent then
        for k, v in pairs(parent) do
            if type(k) == "string" and isstatic(k) and k:sub(1, 2) ~= "__" then
                rawset(cls, k, v)
            end
        end
    end
    rawset(_G, name, cls)
    return cls
end

function member(get, set, def)
    return setmetatable({ get = get, set = set, def = def }, tagCMemberVar)
end

function new(cls, ...)
    if type(cls) ~= "table" or type(rawget(cls, "__name")) ~= "string" then
        error("new: " .. tostring(cls) .. " is not a class (an unknown class name?)", 2)
    end
    local self = setmetatable({ class = rawget(cls, "__name"), name = "" }, tagInstance)
    local init = cls.init
    if init then
        init(self, ...)
    end
    return self
end

-- Frees an instance's native object now (while a game runs, an object in
-- the world only dies now and is freed at the end of the frame).
function delete(self)
    free(self)
end

-- True when obj is an instance of cls or of a class derived from it.
function isa(obj, cls)
    local c = type(obj) == "table" and rawget(_G, rawget(obj, "class"))
    while c do
        if c == cls then
            return true
        end
        c = rawget(c, "__parent")
    end
    return false
end

local function brief(v)
    if type(v) == "string" then
        return string.format("%q", v)
    elseif type(v) == "table" then
        local cls = rawget(v, "class")
        if type(cls) == "string" then
            return "<" .. cls .. " '" .. tostring(rawget(v, "name")) .. "'>"
        end
        return "{...}"
    end
    return tostring(v)
end

-- Prints a value the way a console user wants it: scalars as they are,
-- tables one level deep (numbered entries first, then the named ones
-- sorted), instances with their class and name.
function prt(v)
    if type(v) ~= "table" then
        print(brief(v))
        return
    end
    local parts, keys = {}, {}
    for i = 1, #v do
        parts[#parts + 1] = brief(v[i])
    end
    for k in pairs(v) do
        if not (math.type(k) == "integer" and k >= 1 and k <= #v) then
            keys[#keys + 1] = k
        end
    end
    table.sort(keys, function(a, b)
        return tostring(a) < tostring(b)
    end)
    for _, k in ipairs(keys) do
        parts[#parts + 1] = tostring(k) .. " = " .. brief(rawget(v, k))
    end
    print("{" .. table.concat(parts, ", ") .. "}")
end
