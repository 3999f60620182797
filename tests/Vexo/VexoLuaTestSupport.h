#pragma once

// A real Lua state with the engine's script library published, errors caught
// through the protected-call wrapper and collected from _ALERT.

#include <Vexo/VexoLua.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexoluatest {

class VexoLuaFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        SetLuaState(L);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &VexoLuaFixture::Alert, 1);
        lua_setglobal(L, "_ALERT");
        VexoInitLua();
        // Free(...) deletes each engine object it is given, whatever its kind:
        // exactly one of the three delete functions accepts it.
        ASSERT_TRUE(Run(R"(
            function Free(...)
                for i = 1, select('#', ...) do
                    local v = select(i, ...)
                    if not pcall(XFormDelete, v) and not pcall(LightDelete, v) then
                        pcall(MaterialDelete, v)
                    end
                end
            end
            function near(a, b) return math.abs(a - b) < 1e-5 end
            function vnear(t, x, y, z, w)
                return near(t[1], x) and near(t[2], y) and near(t[3], z) and (w == nil or near(t[4], w))
            end
        )")) << Alerts();
    }

    void TearDown() override
    {
        SetLuaState(nullptr);
        lua_close(L);
    }

    // Runs a chunk through the protected-call wrapper; true when it ran clean.
    bool Run(const std::string& code)
    {
        alerts.clear();
        return LuaDoString(L, code.c_str(), "=test") == LUA_OK;
    }

    // Runs a chunk that must fail; true when it failed and some alert holds
    // `text`.
    bool Fails(const std::string& code, const std::string& text)
    {
        if (Run(code))
            return false;
        for (const std::string& a : alerts)
            if (a.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string Alerts() const
    {
        std::string all;
        for (const std::string& a : alerts)
            all += a + "\n";
        return all;
    }

    // The object a global names (null when it is not a live one of the kind).
    template <class T> T* Global(const char* name, T* (*to)(lua_State*, int))
    {
        lua_getglobal(L, name);
        T* object = to(L, -1);
        lua_pop(L, 1);
        return object;
    }

    double Number(const char* name)
    {
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    lua_State* L = nullptr;
    std::vector<std::string> alerts;

private:
    static int Alert(lua_State* state)
    {
        auto* self = static_cast<VexoLuaFixture*>(lua_touserdata(state, lua_upvalueindex(1)));
        self->alerts.emplace_back(luaL_tolstring(state, 1, nullptr));
        return 0;
    }
};

} // namespace vexoluatest
