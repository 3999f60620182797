// Feeds arbitrary datagrams to the LAN browser: the first byte picks the
// sender among a few addresses and the clock step, the rest is the
// datagram. Whatever is listed must be a team game with a printable name
// that fits its field, one entry per sender, never more than the cap.
#include <Game/Net/LanBrowser.h>
#include <Game/Core/GameEnums.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LanBrowser browser;
    uint32_t now = 0xFFFFF000u; // close to the wrap of the clock
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const size_t length = std::min<size_t>(size - at, control & 0x7F);
        const NetAddress from{0x7F000001u + (control & 0x07u), static_cast<uint16_t>(22345 + (control >> 6))};
        browser.Take(data + at, length, from, now);
        at += length;
        now += (control >> 4) * 500u;
        browser.Poll(now);
    }
    if (browser.Games().size() > LanBrowser::kMaxGames)
        std::abort();
    for (const LanGame& game : browser.Games()) {
        if (game.gameType < GAMETYPE_ELIMINATE || game.gameType > GAMETYPE_DOWNLOAD ||
            game.name.Length() > 59)
            std::abort();
        for (int i = 0; i < game.name.Length(); ++i)
            if (game.name[i] < 32 || game.name[i] > 126)
                std::abort();
        for (const LanGame& other : browser.Games())
            if (&other != &game && other.from == game.from)
                std::abort();
    }
    return 0;
}
