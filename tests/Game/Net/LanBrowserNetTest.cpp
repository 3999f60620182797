// The LAN browser over loopback: announcements broadcast to
// 127.255.255.255 at the browser's own port appear, change and expire;
// datagrams that are no whole announcement are passed over.
#include "NetTestHelpers.h"

#include <Game/Net/LanBrowser.h>
#include <Game/Net/Network.h>
#include <Game/Core/GameEnums.h>
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace nettest;

namespace {

// Sends hand-made game announcements through a real UDP socket and checks which games the browser
// then lists. In the fixture tests a record is built by Announcement, turned into bytes by Wire,
// broadcast by Send and picked up by WaitForGames, which polls until the list has the wanted
// length. Some tests skip the socket and hand bytes straight to Take, so that they can choose the
// sender's address. Time in these tests is a plain number that they move by hand, which makes
// expiry exact to the millisecond. The last test uses a running server as the sender instead.
NetPackGameName Announcement(const char* name, int gameType)
{
    NetPackGameName a;
    NetCopyName(a.name, NetPackGameName::kNameField, name);
    a.gameType = static_cast<uint16_t>(gameType);
    return a;
}

class LanBrowserNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(browser.Open(0));
        ASSERT_NE(browser.Port(), 0);
        // The browser has to be open first: asking for port 0 lets the system choose one, and the
        // announcements must go to that port.
        ASSERT_TRUE(NetAddress::FromString("127.255.255.255", browser.Port(), broadcast));
        announcer = NetSocket::OpenDatagram(0, true);
        ASSERT_TRUE(announcer.IsOpen());
    }
    // A failed ASSERT here leaves only Send, not the test that called it; the wait that follows
    // then fails as well.
    void Send(const Bytes& bytes) { ASSERT_TRUE(announcer.SendTo(broadcast, bytes.data(), bytes.size())); }
    // Polls (at the fixed time `now`) until the browser lists `count` games.
    bool WaitForGames(size_t count)
    {
        return WaitUntil([&] {
            // Because now stands still however long the wait takes, no game can expire while a
            // datagram is on its way.
            browser.Poll(now);
            return browser.Games().size() == count;
        });
    }

    ScopedLog log;
    LanBrowser browser;
    NetSocket announcer;
    NetAddress broadcast;
    uint32_t now = 5000;
};

TEST_F(LanBrowserNet, AnnouncedGamesAppearChangeAndExpire)
{
    Send(Wire(Announcement("Friday night", GAMETYPE_CAPTURE)));
    ASSERT_TRUE(WaitForGames(1));
    const LanGame& game = browser.Games()[0];
    EXPECT_STREQ(game.name.data(), "Friday night");
    EXPECT_EQ(game.gameType, GAMETYPE_CAPTURE);
    EXPECT_STREQ(game.Host().data(), "127.0.0.1");
    EXPECT_TRUE(log.Has("LAN game found: Friday night (CAPTURE) at 127.0.0.1"));

    // The same server renamed and in another mode is the same entry.
    now += 2000;
    Send(Wire(Announcement("Saturday", GAMETYPE_DOWNLOAD)));
    // Waiting for one game would succeed at once, as the old entry is already there, so the new
    // name is part of the condition.
    ASSERT_TRUE(WaitUntil([&] {
        browser.Poll(now);
        return browser.Games().size() == 1 && browser.Games()[0].name == "Saturday";
    }));
    EXPECT_EQ(browser.Games()[0].gameType, GAMETYPE_DOWNLOAD);

    // A second server (another address) is a second entry.
    NetSocket second = NetSocket::OpenDatagram(0, true);
    // Both sockets send from this host, so the entries differ only by source port.
    const Bytes other = Wire(Announcement("Other", GAMETYPE_ELIMINATE));
    ASSERT_TRUE(second.SendTo(broadcast, other.data(), other.size()));
    ASSERT_TRUE(WaitForGames(2));

    // Silent for three seconds is still listed; longer is gone.
    now += LanBrowser::kSilenceMs;
    // Both servers were last heard at 7000, so with a silence of 3000 ms they stay at 10000 and go
    // at 10001.
    EXPECT_FALSE(browser.Poll(now));
    EXPECT_EQ(browser.Games().size(), 2u);
    now += 1;
    EXPECT_TRUE(browser.Poll(now));
    EXPECT_TRUE(browser.Games().empty());
    EXPECT_TRUE(log.Has("LAN game gone: Saturday at 127.0.0.1"));
}

TEST_F(LanBrowserNet, DatagramsThatAreNoWholeAnnouncementArePassedOver)
{
    const Bytes whole = Wire(Announcement("Arena", GAMETYPE_ELIMINATE));
    Bytes wrongId = whole, wrongTrailer = whole, unterminated = whole;
    wrongId[0] = NETMSG_LEAVE;
    wrongTrailer[63] = 0;
    // Fills the name field, which starts after the id byte, leaving no terminating zero in it.
    std::memset(unterminated.data() + 1, 'A', NetPackGameName::kNameField);
    Bytes longer = whole;
    longer.push_back(NETMSG_GAMENAME);
    const Bytes shorter(whole.begin(), whole.end() - 1);
    const Bytes empty(1, NETMSG_GAMENAME);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases = {{"short", shorter},
                               {"one byte", empty},
                               {"long", longer},
                               {"wrong id", wrongId},
                               {"wrong trailer", wrongTrailer},
                               {"unterminated name", unterminated}};
    // The modes are ints because some lie outside the enum.
    for (int mode : {int(GAMETYPE_UNDEFINED), int(GAMETYPE_SINGLE), GAMETYPE_DOWNLOAD + 1, 0xFFFF})
        cases.push_back({"mode out of range", Wire(Announcement("Arena", mode))});
    for (const Case& c : cases)
        Send(c.bytes);
    // A whole one sent last shows that the others arrived first and were dropped.
    Send(Wire(Announcement("Last", GAMETYPE_COLLECT)));
    ASSERT_TRUE(WaitForGames(1));
    EXPECT_STREQ(browser.Games()[0].name.data(), "Last");
    // Given to Take one by one, each must be refused by itself, which the socket pass cannot tell
    // apart.
    for (const Case& c : cases)
        EXPECT_FALSE(browser.Take(c.bytes.data(), c.bytes.size(), NetAddress{0x0A000001u, 9}, now)) << c.what;
    EXPECT_EQ(browser.Games().size(), 1u);

    // Unprintable bytes of a name are shown as '?'; a full 59-character
    // name is kept whole.
    NetPackGameName odd = Announcement("", GAMETYPE_ELIMINATE);
    // The seven bytes are a, escape, [, 2, J, b and 0xFF; only the escape and 0xFF are replaced.
    std::memcpy(odd.name, "a\x1b[2Jb\xff", 7);
    // Each Take here uses a new sender address, so back() is the entry just added.
    ASSERT_TRUE(browser.Take(NetRecordBytes(odd), sizeof(odd), NetAddress{0x0A000002u, 9}, now));
    EXPECT_STREQ(browser.Games().back().name.data(), "a?[2Jb?");
    const std::string longest(59, 'n');
    const Bytes full = Wire(Announcement(longest.c_str(), GAMETYPE_ELIMINATE));
    ASSERT_TRUE(browser.Take(full.data(), full.size(), NetAddress{0x0A000003u, 9}, now));
    EXPECT_EQ(std::string(browser.Games().back().name.data()), longest);
}

TEST_F(LanBrowserNet, AFloodOfServersIsCappedAndSilenceIsMeasuredAcrossAClockWrap)
{
    const Bytes whole = Wire(Announcement("Flood", GAMETYPE_ELIMINATE));
    for (uint32_t i = 0; i < LanBrowser::kMaxGames + 10; ++i)
        browser.Take(whole.data(), whole.size(), NetAddress{0x0A000000u + i, 22345}, 0xFFFFFF00u);
    EXPECT_EQ(browser.Games().size(), LanBrowser::kMaxGames);
    // Heard 256 ms before the wrap, the games are checked at 2744 for a silence of 3000 ms. An
    // unsigned difference still gives 3000, where comparing the two times directly would not.
    EXPECT_FALSE(browser.Poll(0xFFFFFF00u + LanBrowser::kSilenceMs)); // wrapped past zero
    EXPECT_TRUE(browser.Poll(0xFFFFFF00u + LanBrowser::kSilenceMs + 1));
    EXPECT_TRUE(browser.Games().empty());
}

TEST(LanBrowserServer, ARunningServerIsListedWithItsNameAndMode)
{
    ScopedLog log;
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_dostring(L, "cfg = { net_broadcast = '127.255.255.255' }"), LUA_OK);
    // Set before Init so that the server can find cfg.
    SetLuaState(L);

    LanBrowser browser;
    ASSERT_TRUE(browser.Open(0));
    Network server;
    server.gamePort = 0;
    server.lanPort = browser.Port();
    server.gameName = "Lunch break";
    ASSERT_EQ(server.Init(true), 0);
    // Server and browser take turns on this one thread, so neither may block for long.
    const bool listed = WaitUntil([&] {
        server.AcceptClients(GAMETYPE_COLLECT, 0, 10);
        browser.Poll();
        return !browser.Games().empty();
    });
    server.Close();
    SetLuaState(nullptr);
    lua_close(L);

    // Checked only after the teardown, since a failed ASSERT returns at once and would leave the
    // shared Lua state set.
    ASSERT_TRUE(listed);
    EXPECT_STREQ(browser.Games()[0].name.data(), "Lunch break");
    EXPECT_EQ(browser.Games()[0].gameType, GAMETYPE_COLLECT);
}

} // namespace
