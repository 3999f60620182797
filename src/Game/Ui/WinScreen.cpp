/*
 * Shows the result table of a decided match. BuildWinScreen turns the game state into texts and
 * rows and draws nothing; DrawWinScreen calls it, measures the texts, sizes a centred panel and
 * paints it from the top down. Column offsets come from one function, so headings and rows line
 * up. The text is rebuilt from the Game on each draw, and without a winner DrawWinScreen paints
 * nothing and returns false.
 */
#include "Game/Ui/WinScreen.h"
#include "Game/Core/GameEnums.h"
#include "Game/Match/Game.h"
#include "Game/Session/ModeRules.h"
#include "Game/Ui/GameView.h"
#include "Game/Ui/HudText.h"
#include "Game/World/GameObject.h"
#include "Ui/UiDraw.h"
#include <Vexo/Font.h>
#include <algorithm>
#include <cmath>

namespace {

const AColorVexo kHeading(0.6f, 0.8f, 1.0f, 1.0f);
const AColorVexo kText(1.0f, 1.0f, 1.0f, 1.0f);
const AColorVexo kNextText(1.0f, 1.0f, 0.6f, 1.0f);
const AColorVexo kLocalBar(0.35f, 0.45f, 0.8f, 0.45f);

// Widest texts of the columns, in characters.
constexpr int kNameChars = NetPackUserInfo::kNameField - 1;
constexpr int kAllianceChars = 8; // "Alliance", "Yellow"
constexpr int kNumberChars = 6;   // "Deaths", five digits
constexpr int kGapChars = 3;

bool HasWinner(const Game& game)
{
    return game.winner >= 0 && game.winner < kTeams;
}

Str NextText(const Game& game)
{
    // Demo mode is tested before the server role, so a demo that also runs as server gets the
    // Escape line.
    if (game.demoMode)
        return Str("Escape: back to the menu");
    if (game.isServer)
        return Str(PadShown() ? "Press Pad Start to return to the menu"
                              : "Press Enter to return to the menu");
    return Str("Next: the server's next match, or the menu when it ends the game");
}

} // namespace

WinScreenText BuildWinScreen(const Game& game)
{
    WinScreenText text;
    // This returns the text as constructed. DrawWinScreen reads a negative winner as nothing to
    // show, so the default of that field must stay negative.
    if (!HasWinner(game))
        return text;
    text.winner = game.winner;
    text.title = WinLine(game.winner).c_str();
    for (int team = 0; team < kTeams; ++team) {
        Str one;
        // Three spaces go in front of each team but the first, giving for instance "A 3   B 5"
        // before the target is added.
        one.printf("%s%s %d", team > 0 ? "   " : "", AllianceName(team), game.teamScore[team]);
        text.scores += one;
    }
    Str target;
    target.printf("   (to %d)", game.maxScore);
    text.scores += target;
    std::vector<HudScoreEntry> entries = HudCollectScoreEntries(game);
    HudSortScoreEntries(entries);
    for (const HudScoreEntry& e : entries) {
        WinScreenRow row;
        row.name = e.name;
        row.team = e.team;
        row.alliance = e.team >= 0 && e.team < kTeams ? Str(AllianceName(e.team)) : Str();
        row.kills = e.kills;
        row.deaths = e.deaths;
        row.local = e.local;
        text.rows.push_back(row);
    }
    text.next = NextText(game);
    return text;
}

// Each column starts where the one before ends plus the gap. With charWidth 7, kills lies (8 + 3)
// * 7 = 77 right of alliance, deaths 63 right of kills, and right 42 beyond deaths.
WinScreenColumns WinScreenColumnsFor(float charWidth)
{
    WinScreenColumns c;
    c.name = 0;
    c.alliance = c.name + (kNameChars + kGapChars) * charWidth;
    c.kills = c.alliance + (kAllianceChars + kGapChars) * charWidth;
    c.deaths = c.kills + (kNumberChars + kGapChars) * charWidth;
    c.right = c.deaths + kNumberChars * charWidth;
    return c;
}

namespace {

// Numbers end at their column's right edge.
void NumberAt(Font* font, int value, float right, float y, float scale, const AColorVexo& colour)
{
    Str text;
    text.printf("%d", value);
    UiText(font, text, right - UiTextWidth(font, text, scale), y, scale, colour);
}

void TextCentredAt(Font* font, const Str& text, float x, float w, float y, float scale, const AColorVexo& c)
{
    // The width is measured after fitting, so a shortened text is centred by what is really drawn.
    const Str fitted = UiFitText(font, text, scale, w);
    UiText(font, fitted, x + std::floor((w - UiTextWidth(font, fitted, scale)) * 0.5f), y, scale, c);
}

} // namespace

bool DrawWinScreen(GameView& view, float width, float height, float scale)
{
    const WinScreenText text = BuildWinScreen(view.game);
    if (text.winner < 0)
        return false;
    Font* font = view.font;
    const float charW = 7.0f * scale, lineH = 16.0f * scale, pad = 16.0f * scale;
    const float big = scale * 2.0f;
    const WinScreenColumns col = WinScreenColumnsFor(charW);
    const float tableW = col.right;
    const float titleW = UiTextWidth(font, text.title, big);
    const float panelW = std::min(width, std::max({tableW, titleW, UiTextWidth(font, text.next, scale),
                                                   UiTextWidth(font, text.scores, scale)}) +
                                             2 * pad);
    const float rows = static_cast<float>(text.rows.size());
    // At scale 1 with four rows this is 48 for title and scores, 128 for eight lines and 32 of
    // padding, 208 in all, capped at the window height.
    const float panelH = std::min(height, 2 * lineH * 1.5f + lineH * (rows + 4) + 2 * pad);
    const float x = std::floor((width - panelW) * 0.5f);
    // The y axis points up here: top is the panel's upper edge and y shrinks with each line drawn.
    const float top = std::floor((height + panelH) * 0.5f);
    const AColorVexo winColour = GameObject::TeamColor(text.winner);

    UiRect(0, 0, width, height, AColorVexo(0.0f, 0.0f, 0.0f, 0.45f));
    UiRect(x, top - panelH, panelW, panelH, AColorVexo(0.0f, 0.02f, 0.1f, 0.88f));
    UiFrame(x, top - panelH, panelW, panelH, winColour);

    float y = top - pad - 14.0f * big;
    TextCentredAt(font, text.title, x + pad, panelW - 2 * pad, y, big, winColour);
    y -= lineH * 1.5f;
    TextCentredAt(font, text.scores, x + pad, panelW - 2 * pad, y, scale, kText);
    y -= lineH * 1.5f;

    const float left = x + std::floor((panelW - tableW) * 0.5f);
    UiText(font, Str("Player"), left + col.name, y, scale, kHeading);
    UiText(font, Str("Alliance"), left + col.alliance, y, scale, kHeading);
    // Kills end one gap before the deaths column, the same right edge that NumberAt gets for the
    // rows below.
    UiText(font, Str("Kills"), left + col.deaths - kGapChars * charW - UiTextWidth(font, Str("Kills"), scale),
           y, scale, kHeading);
    UiText(font, Str("Deaths"), left + col.right - UiTextWidth(font, Str("Deaths"), scale), y, scale,
           kHeading);
    y -= lineH;
    for (const WinScreenRow& row : text.rows) {
        // The bottom line belongs to text.next, so rows stop one line above it.
        if (y < top - panelH + pad + lineH)
            break; // the rest does not fit in the window
        // Drawn before the row's texts so that they lie on top of the bar.
        if (row.local)
            UiRect(left - 4 * scale, y - 3 * scale, tableW + 8 * scale, lineH, kLocalBar);
        UiText(font, UiFitText(font, row.name, scale, col.alliance - col.name - charW), left + col.name, y,
               scale, kText);
        UiText(font, row.alliance, left + col.alliance, y, scale,
               row.team >= 0 ? GameObject::TeamColor(row.team) : kText);
        NumberAt(font, row.kills, left + col.deaths - kGapChars * charW, y, scale, kText);
        NumberAt(font, row.deaths, left + col.right, y, scale, kText);
        y -= lineH;
    }
    TextCentredAt(font, text.next, x + pad, panelW - 2 * pad, top - panelH + pad, scale, kNextText);
    return true;
}
