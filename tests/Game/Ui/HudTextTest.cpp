// What the head-up display and the score table say, and in which order.
#include "UiTestHelpers.h"

#include <Game/Net/Network.h>
#include <Game/World/GameObject.h>
#include <Game/Ui/HudText.h>
#include <Game/Ui/MainMenuModel.h>
#include <Game/Ui/WinScreen.h>
#include <Input/InputSystem.h>
#include <Input/KeyCodes.h>
#include <Game/Core/GameEnums.h>
#include <Vexo/Camera.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>
#include <string>

namespace {

// Fixture for the tests that need a game behind the HUD. Join writes one client slot straight into
// ownGame's arrays, and TableLines runs the score table's steps over those slots and returns the
// text lines. The built table stays in a member, so that a test can also check the highlighted
// line and the team of each line after the call.
class HudTextTest : public UiTest {
protected:
    // Client c present, with a name and a team number 1..4.
    void Join(int c, const char* name, int teamNumber, int kills = 0, int deaths = 0)
    {
        // The non-zero time is what makes the slot count as a present client; a slot without it
        // gets no row.
        netSys->clientLastHeard[c] = 1;
        // strncpy fills the rest of the field with zeros after a short name, so nothing of an
        // earlier name stays behind. A name as long as the field would get no terminator.
        std::strncpy(ownGame->userInfo[c].name, name, NetPackUserInfo::kNameField);
        // The stored number starts at 1, while teamScore and the table's teams count from 0: team
        // number 3 is Blue, which is index 2 there.
        ownGame->userInfo[c].team = static_cast<signed char>(teamNumber);
        ownGame->kills[c] = kills;
        ownGame->deaths[c] = deaths;
    }
    std::vector<std::string> TableLines()
    {
        std::vector<HudScoreEntry> entries = HudCollectScoreEntries(*ownGame);
        // The sort works in place and has to come before the build, so that the rows are handed
        // over in ranked order.
        HudSortScoreEntries(entries);
        table = HudBuildScoreTable(*ownGame, entries);
        std::vector<std::string> lines;
        // Copying into std::string lets the tests compare with == and keeps the result valid when
        // the next call replaces the table.
        for (const Str& line : table.lines)
            lines.emplace_back(line.data());
        return lines;
    }
    // Result of the latest TableLines call; its highlight and teams mean nothing before one has
    // been made.
    HudScoreTable table;
};

// The class picks the set of words and the state picks the word. A gravity well has three by sign,
// while a Defgun or a container has two by zero or not zero, so -1 reads as "On" there. Class
// numbers outside the known ones, 200 and -5, get the plain On and Off pair.
TEST(HudText, StateTextsByClassAndState)
{
    struct Case {
        int netClass, state;
        const char* text;
    } cases[] = {
        {NetClass_Player, 0, "Live"},
        {NetClass_Gravity, 0, "Off"},
        {NetClass_Gravity, -3, "Neg"},
        {NetClass_Gravity, 2, "Pos"},
        {NetClass_Tech, 0, "Alien"},
        {NetClass_PowerUP, 5, "OK"},
        {NetClass_Static, 0, "Ready"},
        {NetClass_Defgun, 0, "Off"},
        {NetClass_Defgun, -1, "On"},
        {NetClass_Container, 1, "On"},
        {200, 0, "Off"},
        {-5, 7, "On"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(HudStateText(c.netClass, c.state), c.text) << c.netClass << " " << c.state;
}

// Zero and negative health mean an object without a health limit, not a destroyed one. 1 is the
// smallest number printed as such, and 32767, the top of a signed 16-bit value, comes out in full.
TEST(HudText, HealthBelowOneIsInfinite)
{
    EXPECT_STREQ(HudHealthText(0).data(), "Health : INF");
    EXPECT_STREQ(HudHealthText(-1).data(), "Health : INF");
    EXPECT_STREQ(HudHealthText(1).data(), "Health : 1");
    EXPECT_STREQ(HudHealthText(32767).data(), "Health : 32767");
}

TEST_F(HudTextTest, TargetLinesOfAGravityWell)
{
    GameObject well;
    // The two unprintable bytes each become one question mark, so the shown name keeps its length.
    well.SetName("Well \x01\x7f");
    well.nNetClass = NetClass_Gravity;
    well.nState = -1;
    well.health = 0;
    well.bbox = Box3Vexo(Point3Vexo(10, 0, 0), Point3Vexo(12, 2, 2)); // centre (11, 1, 1)
    // The viewpoint differs from the box centre only in z, and 1 - (-2.5) gives 3.5. Measured to
    // the nearest face of the box, at z = 0, it would be 2.5, so this also fixes which point the
    // distance is taken to.
    const HudTargetLines lines = HudBuildTargetLines(*ownGame, well, Point3Vexo(11, 1, -2.5f));
    EXPECT_STREQ(lines.name.data(), "Well ??");
    EXPECT_STREQ(lines.kind.data(), "GravityWell");
    EXPECT_STREQ(lines.state.data(), "State : Neg");
    EXPECT_STREQ(lines.dist.data(), "Dist : 3.5");
    EXPECT_STREQ(lines.health.data(), "Health : INF");
    EXPECT_STREQ(lines.comment.data(), "No comments");
}

TEST_F(HudTextTest, CommentsOfContainersAndShips)
{
    GameObject container;
    container.nNetClass = NetClass_Container;
    // iClient is the row in the slot arrays that belongs to this container, so two objects with
    // different numbers never share contents.
    container.iClient = 3;
    EXPECT_STREQ(HudTargetComment(*ownGame, container), "Empty");
    // A count in the last of the five slots is enough for a container, although its slot type is
    // left unset.
    ownGame->slotCount[3][4] = 1;
    EXPECT_STREQ(HudTargetComment(*ownGame, container), "Tech Inside");
    container.iClient = 40; // no such client
    // The number has to be checked before it is used as an index; a client that does not exist
    // reads as an empty container.
    EXPECT_STREQ(HudTargetComment(*ownGame, container), "Empty");

    GameObject ship;
    ship.nNetClass = NetClass_Player;
    ship.iClient = 2;
    // A ship is judged by its slot types and not by counts. The first four slots are searched
    // wherever the item lies, and finding both kinds gives the combined text.
    struct Case {
        uint8_t types[5];
        const char* comment;
    } cases[] = {
        {{0, 0, 0, 0, 0}, "Empty"},
        {{0, NetClass_PowerUP, 0, 0, 0}, "with Powerup"},
        {{0, 0, 0, NetClass_Tech, 0}, "Tech Inside"},
        {{NetClass_Tech, NetClass_PowerUP, 0, 0, 0}, "Tech/Powerup"},
        // The fifth slot does not count for a ship.
        {{0, 0, 0, 0, NetClass_Tech}, "Empty"},
    };
    for (const Case& c : cases) {
        // All five types are replaced on each pass, so no item from the case before can leak into
        // the next.
        std::memcpy(ownGame->slotType[2], c.types, 5);
        EXPECT_STREQ(HudTargetComment(*ownGame, ship), c.comment);
    }
}

TEST(HudText, ATargetIsKeptForOneSecondAfterTheSelectionIsLost)
{
    GameObject a, b;
    // Passed by reference: a call with a selection writes the current time into it, and a call
    // without one only compares against it.
    uint32_t noted = 0;
    EXPECT_EQ(HudChooseTarget(&a, nullptr, noted, 5000, 1000), &a);
    EXPECT_EQ(noted, 5000u);
    EXPECT_EQ(HudChooseTarget(nullptr, &a, noted, 5999, 1000), &a);
    // 6000 - 5000 is 1000, which is already too late; the call before it, at 999 ms, still kept
    // the target.
    EXPECT_EQ(HudChooseTarget(nullptr, &a, noted, 6000, 1000), nullptr);
    // A new selection replaces the kept one at once.
    EXPECT_EQ(HudChooseTarget(&b, &a, noted, 5500, 1000), &b);
    EXPECT_EQ(noted, 5500u);
    // Across the timer's wrap.
    noted = 0xFFFFFF00u;
    // The age is taken in 32-bit unsigned arithmetic: 0x100 - 0xFFFFFF00 wraps to 0x200, or 512
    // ms, which is below 1000. Widening either value first would break this.
    EXPECT_EQ(HudChooseTarget(nullptr, &a, noted, 0x100, 1000), &a);
}

// The result lists team indexes from 0, best first. With 5, 7, 7, 1 the teams 1 and 2 tie and keep
// their order, then come 0 and 3. Scores below zero rank like any others.
TEST(HudText, TeamScoresHigherFirstTiesByLowerTeam)
{
    struct Case {
        int score[4];
        int order[4];
    } cases[] = {
        {{5, 7, 7, 1}, {1, 2, 0, 3}},
        {{0, 0, 0, 0}, {0, 1, 2, 3}},
        {{-1, 3, -1, 3}, {1, 3, 0, 2}},
    };
    for (const Case& c : cases) {
        // Left without values on purpose of the check: the function has to fill all four places
        // itself.
        int order[4];
        HudTeamsByScore(c.score, order);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(order[i], c.order[i]) << i;
    }
}

// Blue leads with 9 points, so cat comes first with no kills at all. Red and Green tie at 4 and go
// by team order, which puts zed last. Inside Red, dan's 7 kills beat the 2 of amy and bob, and
// those two go by name.
TEST_F(HudTextTest, ScoreTableOrdersByAllianceScoreThenKillsThenName)
{
    ownGame->gameType = GAMETYPE_CAPTURE;
    // A running match ends the table with its player rows; otherwise a waiting or winner line
    // would follow them.
    ownGame->matchRunning = true;
    ownGame->teamScore[0] = 4; // Red
    ownGame->teamScore[1] = 4; // Green: the same score, listed after Red
    ownGame->teamScore[2] = 9; // Blue leads
    Join(0, "zed", 2, 1, 0);
    Join(1, "bob", 1, 2, 5);
    Join(2, "amy", 1, 2, 1);
    Join(3, "cat", 3, 0, 0);
    Join(4, "dan", 1, 7, 0);
    const std::vector<std::string> lines = TableLines();
    // Three heading lines and five players. The check is an ASSERT because the indexing below
    // would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "The Game is running in CAPTURE mode.");
    EXPECT_EQ(lines[1], "Alliance points: Red 4 Green 4 Blue 9 Yellow 0 (1 to win)");
    EXPECT_EQ(lines[2], "          Player | Kills | Deaths | Alliance");
    // Names are set to the right in 16 columns, kills in 5 and deaths in 6, the widths of their
    // headings' columns.
    EXPECT_EQ(lines[3], "             cat |     0 |      0 | Blue");
    EXPECT_EQ(lines[4], "             dan |     7 |      0 | Red");
    EXPECT_EQ(lines[5], "             amy |     2 |      1 | Red");
    EXPECT_EQ(lines[6], "             bob |     2 |      5 | Red");
    EXPECT_EQ(lines[7], "             zed |     1 |      0 | Green");
    // The index counts lines of the whole table, headings included: zed is the fifth player, at 3
    // + 4 = 7.
    EXPECT_EQ(table.highlighted, 7) << "the server's own player is client 0";
    // Each player's row carries its alliance for the colour; other lines none.
    const std::vector<int> teams = {-1, -1, -1, 2, 0, 0, 0, 1};
    // One entry for each line, with -1 for the three headings, so that the same index serves both
    // the text and its colour.
    EXPECT_EQ(table.teams, teams);
}

TEST_F(HudTextTest, ScoreTableNamesAreCutAndCleaned)
{
    ownGame->matchRunning = true;
    Join(0, "", 1);
    // This also overwrites the zero that Join left, so the reader has to stop by length. The row
    // shows 16 characters, the width of the name column.
    std::memset(ownGame->userInfo[0].name, 'x', NetPackUserInfo::kNameField); // no terminator
    // Left as it is, a line break in a name would split the row in two; it becomes a question mark
    // in the same place.
    ownGame->userInfo[0].name[3] = '\n';
    // Only the escape byte is replaced. The printable characters after it stay, but without that
    // byte they no longer form a terminal sequence.
    Join(5, "\x1b[31mred", 9); // a team outside 1..4: no alliance, listed last
    const std::vector<std::string> lines = TableLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "xxx?xxxxxxxxxxxx |     0 |      0 | Red");
    EXPECT_EQ(lines[4], "        ?[31mred |     0 |      0 | -");
}

TEST_F(HudTextTest, ScoreTableMarksTheBotsThisMachineSeated)
{
    ownGame->matchRunning = true;
    Join(0, "me", 1);
    Join(3, "Bot 1", 2);
    // The mark goes after the alliance name, at the end of the row, so the columns before it keep
    // their widths.
    ownGame->botSlot[3] = true;
    const std::vector<std::string> lines = TableLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "              me |     0 |      0 | Red");
    EXPECT_EQ(lines[4], "           Bot 1 |     0 |      0 | Green (bot)");
}

// The last line depends on three things in turn. A running match shows only its rows, a finished
// one with a valid winner names the alliance, and otherwise the host is told how to start while a
// client is told to wait.
TEST_F(HudTextTest, ScoreTableWaitingAndWinnerTexts)
{
    Join(0, "me", 1);
    ownGame->isServer = true;
    EXPECT_EQ(TableLines().back(), "Waiting for others to join... Press 'Enter' to start");
    ownGame->isServer = false;
    EXPECT_EQ(TableLines().back(), "Waiting for server to start...");
    ownGame->matchRunning = true;
    // No closing line while the match runs, so the only player's row is the last one.
    EXPECT_EQ(TableLines().back(), "              me |     0 |      0 | Red");
    ownGame->matchRunning = false;
    // The winner counts from 0 like teamScore, so 3 is Yellow, the fourth alliance.
    ownGame->winner = 3;
    EXPECT_EQ(TableLines().back(), "The Yellow alliance wins the game !");
    ownGame->winner = 7; // out of range: no winner line
    EXPECT_EQ(TableLines().back(), "Waiting for server to start...");
}

TEST_F(HudTextTest, BannersWordForWord)
{
    // With no flag set and no ship followed there is nothing to say, and the list is empty rather
    // than holding blank lines.
    EXPECT_TRUE(HudBanners(*ownGame, nullptr).empty());
    ownGame->paused = ownGame->editMode = ownGame->demoRecording = true;
    GameObject followed;
    followed.SetName("Ace");
    followed.health = 10;
    // The last argument stands for a movie being recorded. Ace is handed over as well but adds no
    // line, since demoMode is still off; the banner naming the followed ship belongs to demo
    // playback.
    std::vector<Str> banners = HudBanners(*ownGame, &followed, true);
    ASSERT_EQ(banners.size(), 4u);
    EXPECT_STREQ(banners[0].data(), "Game paused. Press F4 to continue");
    EXPECT_STREQ(banners[1].data(), "Edit mode. Press F5 to cancel");
    EXPECT_STREQ(banners[2].data(), "Movie recording. Press F8 to stop");
    EXPECT_STREQ(banners[3].data(), "Demo recording in progress.");

    ownGame->paused = ownGame->editMode = ownGame->demoRecording = false;
    ownGame->demoMode = true;
    banners = HudBanners(*ownGame, &followed);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_STREQ(banners[0].data(), "Inside Ace's battleship");
    // A followed ship without health is no longer one to be inside of, so its banner goes although
    // the pointer is still given.
    followed.health = 0;
    EXPECT_TRUE(HudBanners(*ownGame, &followed).empty());
}

// The banner hangs on player state 3 alone and is worked out afresh on each call, so it vanishes
// as soon as the state goes back to 2.
TEST_F(HudTextTest, DestroyedShipBannerUntilANewShipIsFollowed)
{
    world->playerState = 2;
    EXPECT_TRUE(HudBanners(*ownGame, nullptr).empty());
    world->playerState = 3;
    std::vector<Str> banners = HudBanners(*ownGame, nullptr);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_STREQ(banners[0].data(), "Your ship was destroyed. Press Fire to rejoin the game");
    world->playerState = 2;
    EXPECT_TRUE(HudBanners(*ownGame, nullptr).empty());
}

TEST_F(HudTextTest, AScriptBannerComesLastAsItsFirstLineCutShort)
{
    // This state adds the destroyed ship banner, which gives the script banner something to come
    // after.
    world->playerState = 3;
    ownGame->SetScriptBanner("Mission failed\nPress Fire or Escape");
    std::vector<Str> banners = HudBanners(*ownGame, nullptr);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_STREQ(banners[1].data(), "Mission failed");
    // Longer than a message may be. Only the first kMessageTextLength letters are kept, and the
    // "%s" at the end falls away with the rest.
    std::string longText(100, 'x');
    longText += "%s";
    ownGame->SetScriptBanner(longText.c_str());
    banners = HudBanners(*ownGame, nullptr);
    EXPECT_EQ(std::string(banners.back().data()), std::string(kMessageTextLength, 'x'));
    // A cut never leaves half of a character behind.
    std::string accented(kMessageTextLength - 1, 'x');
    // An accented letter of two bytes in UTF-8. Its first byte would just fit and its second would
    // not, so both are dropped and the text ends one byte short of the limit.
    accented += "\xC3\xA9";
    ownGame->SetScriptBanner(accented.c_str());
    EXPECT_EQ(std::string(HudBanners(*ownGame, nullptr).back().data()),
              std::string(kMessageTextLength - 1, 'x'));
    // An empty text and a null pointer both take the script banner away, leaving the destroyed
    // ship banner as the only one.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        ownGame->SetScriptBanner(none);
        EXPECT_EQ(HudBanners(*ownGame, nullptr).size(), 1u);
    }
}

TEST(HudText, StatusLineFormat)
{
    // The frame rate is rounded to two decimals, 59.876 to 59.88; the other figures are whole
    // numbers.
    CameraStats stats;
    stats.fps = 59.876f;
    stats.frameTime = 17;
    stats.tris = 6040;
    stats.points = 12;
    EXPECT_STREQ(HudStatusLine(stats, 16, 3, 4, 1200, 800).data(),
                 "fps=59.88 frame=17ms tris=6040 p=12 objs=16 cols=3ms lua=4ms net=1200/800");
}

TEST(HudText, MarkerAngleTurnsAndWraps)
{
    EXPECT_FLOAT_EQ(HudAdvanceMarkerAngle(0.0f, 1.0f), 70.0f);
    // The marker turns 70 degrees a second: 170 + 35 is 205, and taking off a full turn gives
    // -155.
    EXPECT_FLOAT_EQ(HudAdvanceMarkerAngle(170.0f, 0.5f), -155.0f);
    EXPECT_FLOAT_EQ(HudAdvanceMarkerAngle(-180.0f, 0.0f), -180.0f);
    // 1000 seconds add 70000 degrees, so taking off a single turn is not enough to get back into
    // range.
    const float many = HudAdvanceMarkerAngle(10.0f, 1000.0f);
    EXPECT_GE(many, -180.0f);
    EXPECT_LE(many, 180.0f);
    // An angle that is not a number restarts from 0. Added to as it is, it would stay that way in
    // every later frame.
    EXPECT_FLOAT_EQ(HudAdvanceMarkerAngle(NAN, 1.0f), 70.0f);
}

TEST(HudText, RadarScalesAndClampsEachAxis)
{
    const Point3Vexo right(1, 0, 0), front(0, 1, 0), up(0, 0, 1);
    // The offset is measured along the ship's own axes and then scaled: 150 units to the right
    // become 16 on the radar, and 30 behind become -3.2.
    Point3Vexo p = HudRadarPoint(Point3Vexo(150, -30, 0), right, front, up);
    EXPECT_FLOAT_EQ(p.x, 150 * 0.10666667f);
    EXPECT_FLOAT_EQ(p.y, -30 * 0.10666667f);
    // 1000 would scale to about 106.7 and is held at 44.352. Each axis is held on its own, so a
    // far object can sit in a corner, and its direction is not kept exactly.
    p = HudRadarPoint(Point3Vexo(1000, -1000, 1e30f), right, front, up);
    EXPECT_FLOAT_EQ(p.x, 44.352f);
    EXPECT_FLOAT_EQ(p.y, -44.352f);
    EXPECT_FLOAT_EQ(p.z, 44.352f);
    // A ship turned to face +x sees an object ahead of it at the front.
    p = HudRadarPoint(Point3Vexo(100, 0, 0), Point3Vexo(0, -1, 0), Point3Vexo(1, 0, 0), up);
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.y, 100 * 0.10666667f);
}

TEST(HudText, RadarShowsShipsMissilesTechAndOwnTeamTools)
{
    GameObject ship;
    // Team 2 is the ship's own side in the cases below: tools marked Team2 are friendly, those
    // with Team1 or no team are not.
    ship.nType = ObjType_Player | ObjType_Team2;
    // Ships and missiles show whatever their team, containers and repair tools only for the own
    // team. Lasers and gravity wells never show, and an object that is not visible stays off even
    // if its class would count.
    struct Case {
        uint8_t netClass;
        uint32_t type;
        bool visible;
        bool shown;
    } cases[] = {
        {NetClass_Player, ObjType_Player | ObjType_Team1, true, true},
        {NetClass_Missile, ObjType_Missile, true, true},
        {NetClass_Tech, ObjType_Powerup, true, true},
        {NetClass_Container, ObjType_ToolContainer | ObjType_Team2, true, true},
        {NetClass_Container, ObjType_ToolContainer | ObjType_Team1, true, false},
        {NetClass_Repair, ObjType_ToolRepair | ObjType_Team2, true, true},
        {NetClass_Repair, ObjType_ToolRepair, true, false},
        {NetClass_Player, ObjType_Player | ObjType_Team1, false, false},
        {NetClass_Laser, ObjType_Laser, true, false},
        {NetClass_Gravity, ObjType_ToolGravWell | ObjType_Team2, true, false},
    };
    for (const Case& c : cases) {
        GameObject obj;
        obj.nNetClass = c.netClass;
        obj.nType = c.type;
        // Set on each object either way, so no case leans on the flag's starting value.
        obj.SetFlag(OBJF_VISIBLE, c.visible);
        EXPECT_EQ(HudRadarShows(obj, ship), c.shown) << int(c.netClass) << " " << c.type;
    }
    EXPECT_FALSE(HudRadarShows(ship, ship));
}

TEST(HudText, WarningColourFromTheAimingTeam)
{
    EXPECT_EQ(HudWarningTeam(static_cast<int8_t>(0x04 | (0 << 5))), 0);
    // The team lies above the low five bits: 0x06 | (3 << 5) is 0x66, and 0x66 >> 5 is 3. The low
    // bits must not change the answer.
    EXPECT_EQ(HudWarningTeam(static_cast<int8_t>(0x06 | (3 << 5))), 3);
    // A ship without a team sets bits 5 to 7.
    EXPECT_EQ(HudWarningTeam(static_cast<int8_t>(0xE4)), -1);
}

TEST(HudText, SafeTextCutsAndHidesControlBytes)
{
    const std::string longName(300, 'n');
    EXPECT_EQ(std::string(HudSafeText(longName.c_str(), 15).data()), std::string(15, 'n'));
    // Printable text passes and the tab, escape and 0xFF bytes are masked, but so is the tilde:
    // the closing brace, 0x7D, is the highest character seen to pass here.
    EXPECT_STREQ(HudSafeText("a\tb\x1b\xff~}", 50).data(), "a?b???}");
    EXPECT_STREQ(HudSafeText(nullptr, 10).data(), "");
    // A limit of 0 gives an empty text, the same as a null pointer does.
    EXPECT_STREQ(HudSafeText("abc", 0).data(), "");
}

} // namespace

namespace {

// Every lasting element of the HUD has its own place: at the smallest
// window, at 720p and at 4K no two overlap and each lies on the screen.
TEST(HudLayout, NoTwoElementsOverlapAtAnySize)
{
    const int sizes[][2] = {{800, 600}, {1280, 720}, {3840, 2160}};
    for (const auto& size : sizes) {
        const HudLayout l = HudComputeLayout(size[0], size[1]);
        // The names serve only the failure messages. A new lasting element of the layout has to be
        // added here too, or its place goes unchecked.
        const struct {
            const char* name;
            HudRect r;
        } rects[] = {{"messages", l.messages},   {"status", l.status},        {"scores", l.scores},
                     {"objective", l.objective}, {"demo clock", l.demoClock}, {"target", l.targetInfo},
                     {"radar", l.radar},         {"panel", l.panel},          {"slot note", l.slotNote},
                     {"banners", l.banners},     {"warning", l.warning}};
        for (size_t i = 0; i < std::size(rects); ++i) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " " + rects[i].name);
            const HudRect& r = rects[i].r;
            EXPECT_GT(r.w, 0.0f);
            EXPECT_GT(r.h, 0.0f);
            EXPECT_GE(r.x, 0.0f);
            EXPECT_GE(r.y, 0.0f);
            EXPECT_LE(r.x + r.w, static_cast<float>(size[0]));
            EXPECT_LE(r.y + r.h, static_cast<float>(size[1]));
            // Starting at i + 1 tests each pair once and never an element against itself.
            for (size_t j = i + 1; j < std::size(rects); ++j)
                EXPECT_FALSE(r.Overlaps(rects[j].r)) << "overlaps " << rects[j].name;
        }
        // The target information holds its lines, the radar is square and
        // larger than it was (89 pixels at scale 1).
        EXPECT_GE(l.targetInfo.h, kHudTargetLines * l.line);
        // Compared exactly, with no tolerance, so both sides have to come from the same computed
        // value.
        EXPECT_EQ(l.radar.w, l.radar.h);
        EXPECT_GE(l.radar.w, 120.0f * l.scale);
    }
}

// The target keys: the nearest hostile ship, and the next by distance after
// the current one, round to the nearest again.
TEST(HudTargetKeys, NearestAndNextByDistance)
{
    GameObject ship, nearShip, midShip, farShip;
    // Objects without a transform stand where their boxes are.
    const auto place = [](GameObject& obj, float x, float y) {
        // The box reaches one unit to each side, so its centre is exactly the given place and the
        // distances below are 50, 120 and 300.
        obj.bbox = Box3Vexo(Point3Vexo(x - 1, y - 1, -1), Point3Vexo(x + 1, y + 1, 1));
    };
    place(ship, 0, 0);
    place(nearShip, 0, 50);
    place(midShip, 0, -120);
    place(farShip, 300, 0);
    // Listed out of order, so the function has to find the order by distance itself.
    const std::vector<GameObject*> hostiles = {&farShip, &nearShip, &midShip};
    EXPECT_EQ(HudNextTarget(hostiles, ship, nullptr, false), &nearShip);
    // With the last argument false the current target plays no part: even from the farthest ship
    // the answer is the nearest one.
    EXPECT_EQ(HudNextTarget(hostiles, ship, &farShip, false), &nearShip);
    // With no current target, stepping on begins at the nearest.
    EXPECT_EQ(HudNextTarget(hostiles, ship, nullptr, true), &nearShip);
    EXPECT_EQ(HudNextTarget(hostiles, ship, &nearShip, true), &midShip);
    EXPECT_EQ(HudNextTarget(hostiles, ship, &midShip, true), &farShip);
    EXPECT_EQ(HudNextTarget(hostiles, ship, &farShip, true), &nearShip);
    EXPECT_EQ(HudNextTarget({}, ship, nullptr, true), nullptr);
}

} // namespace

// With a pad in hand the hints and the Controls page name the pad's
// controls; a key press gives them back to the keyboard.
TEST_F(HudTextTest, HintsAndControlsNameThePadsControlsWhileThePadIsUsedLast)
{
    // PadShown reads this global, so the test puts its own input system there and sets it back to
    // null at the end.
    InputSystem::instance = new InputSystem(0);
    InputSystem::instance->Init(nullptr, nullptr, false);
    InputSystem& input = *InputSystem::instance;
    const auto deliver = [&](InputEvent::Type type, int key, int value = 0) {
        InputEvent e;
        e.type = type;
        e.key = key;
        e.value = value;
        input.TakeDeviceEvent(e);
    };
    // Finds the first line that begins with the label; rfind with position 0 looks at the start
    // only. A missing label gives an empty string, which fails the comparison.
    const auto line = [](const std::vector<Str>& lines, const char* label) {
        for (const Str& l : lines)
            if (std::string(l.data()).rfind(label, 0) == 0)
                return std::string(l.data());
        return std::string();
    };
    world->playerState = 3;
    ownGame->winner = 1; // the host's win screen says how to go on
    ownGame->isServer = true;
    // Pad and keyboard take turns, so each step has to change the answer, and a mode that stuck
    // after the first event would be noticed.
    struct Case {
        const char* what;
        InputEvent::Type type;
        int key;
        int value;
        bool pad;
    } cases[] = {
        {"a pad button", InputEvent::KeyDown, KEY_PAD_X, 0, true},
        {"a key", InputEvent::KeyDown, 'w', 0, false},
        {"a stick pushed over", InputEvent::PadAxis, PAD_LEFTX, 30000, true},
        {"a mouse button", InputEvent::KeyDown, KEY_MOUSE_LEFT, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deliver(c.type, c.key, c.value);
        ASSERT_EQ(PadShown(), c.pad);
        const std::vector<Str> controls = MainMenuModel::ControlLines();
        const std::vector<Str> banners = HudBanners(*ownGame, nullptr);
        ASSERT_EQ(banners.size(), 1u);
        if (c.pad) {
            EXPECT_EQ(line(controls, "Forward"), "Forward              Right trigger");
            EXPECT_EQ(line(controls, "Turn Left"), "Turn Left            Left stick left");
            EXPECT_EQ(line(controls, "Fire"), "Fire                 Pad A");
            EXPECT_EQ(line(controls, "Roll Right"), "Roll Right           Right shoulder");
            // An action without a pad control shows a dash, not its keyboard key.
            EXPECT_EQ(line(controls, "Camera Zoom In"), "Camera Zoom In       -");
            EXPECT_EQ(controls.back(), Str("Pad Start            Start the match (host)"));
            EXPECT_STREQ(banners[0].data(), "Your ship was destroyed. Press Fire (Pad A) to rejoin the game");
            EXPECT_STREQ(BuildWinScreen(*ownGame).next.data(), "Press Pad Start to return to the menu");
        } else {
            EXPECT_EQ(line(controls, "Forward"), "Forward              W");
            EXPECT_EQ(line(controls, "Fire"), "Fire                 Lctrl / Mouse1");
            EXPECT_STREQ(banners[0].data(), "Your ship was destroyed. Press Fire to rejoin the game");
            EXPECT_STREQ(BuildWinScreen(*ownGame).next.data(), "Press Enter to return to the menu");
        }
    }
    // A stick resting near its centre does not take the hints from the keyboard.
    deliver(InputEvent::PadAxis, PAD_LEFTX, 1500);
    EXPECT_FALSE(PadShown());
    InputSystem::instance = nullptr;
    // Without an input system the hints name the keyboard.
    EXPECT_FALSE(PadShown());
}
