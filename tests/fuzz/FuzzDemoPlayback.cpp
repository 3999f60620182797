// Plays arbitrary bytes as a demo into a world, as the game plays a demo
// file: every record that frames and checks is applied, anything else is
// dropped or ends the playback, and nothing may crash or read past the end.
#include <Game/Match/Game.h>
#include <Game/Demo/DemoFile.h>
#include <Game/Demo/DemoPlayback.h>
#include <Game/Demo/DemoSession.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void SetUpOnce()
{
    static const bool ready = [] {
        TimeSystem::Create();
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        SetLuaState(L);
        game = new Game();
        game->demoMode = true;
        return true;
    }();
    (void)ready;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    SetUpOnce();
    lua_State* L = GetLuaState();
    lua_newtable(L);
    const int ref = LuaRef(L, -1, false);
    lua_pop(L, 1);
    auto* world = new World(ref);
    game->world = world;
    game->endRequested = false;

    auto owned = std::make_unique<DemoPlayback>();
    owned->SetBytes(std::vector<unsigned char>(data, data + size), Str("fuzz.frd"));
    DemoPlayback* playback = owned.get();
    game->Demo().SetPlayback(std::move(owned));
    // Frames far apart: every record is due within a few frames.
    for (int frame = 0; frame < 8 && !playback->Finished(); ++frame) {
        game->gameTime += 1u << 29;
        game->frameSeconds = 0.02f;
        world->DemoPlayer();
        if (playback->Position() > playback->Size())
            std::abort();
    }
    // A demo the checker calls sound never fails to play.
    const DemoCheckResult check = DemoCheck(data, size);
    if (check.sound && playback->Failed())
        std::abort();
    if (playback->Finished() && !playback->Failed() && playback->Position() != size)
        std::abort();
    game->Demo().SetPlayback(nullptr);
    delete world;
    game->world = nullptr;
    LuaUnref(L, ref);
    return 0;
}
