#include <Sound/SoundLua.h>

#include <Sound/SoundLib.h>
#include <Sound/SoundSystem.h>
#include <Utils/LuaReg.h>
#include <Utils/LuaSandbox.h>

namespace {

// SoundLoad(name): loads a sound into the sound library; its id, -1 when it
// cannot be loaded.
int SoundLoad(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    LuaCheckDataName(L, name, "SoundLoad");
    lua_pushinteger(L, name ? sndLib.LoadSound(Str(name)) : -1);
    return 1;
}

// SoundGetFileId(name): the id the sound library knows the file by, -1 when none.
int SoundGetFileId(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    lua_pushinteger(L, name ? sndLib.GetFileId(Str(name)) : -1);
    return 1;
}

// SoundDriverKind(): 1 a device plays, 2 the null sound, 0 no sound system.
int SoundDriverKind(lua_State* L)
{
    SoundSystem* sound = SoundSystem::instance.get();
    lua_pushinteger(L, sound ? static_cast<lua_Integer>(sound->DriverInfo() >> 24) : 0);
    return 1;
}

// SoundSetVolume(v): overall volume 0 to 1.
int SoundSetVolume(lua_State* L)
{
    if (SoundSystem* sound = SoundSystem::instance.get())
        sound->SetVolume(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

luaL_Reg soundFuncTable[luaFuncTableCapacity] = {
    {"SoundLoad", SoundLoad},
    {"SoundGetFileId", SoundGetFileId},
    {"SoundDriverKind", SoundDriverKind},
    {"SoundSetVolume", SoundSetVolume},
};
int soundFuncCount = GetLuaFuncTableSize(soundFuncTable);

} // namespace

void SoundInitLua()
{
    if (lua_State* L = GetLuaState())
        LuaOpenLib(L, soundFuncTable, soundFuncCount);
}
