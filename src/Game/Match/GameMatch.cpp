/*
 * Keeps the score and slot tables of a match and turns events and script texts into on-screen
 * message lines. UpdateScore and UpdateSlots check a record's client index before they write it
 * into the tables. Messages and script texts wait in two pending lists until UpdateMessageLine
 * drains both, messages first, and ages the lines on show.
 */
#include "Game/Match/Game.h"
#include "Game/Match/GameHooks.h"
#include "Game/Net/Network.h"
#include "Game/Core/GameEnums.h"
#include <Utils/Log.h>
#include <Utils/TimeSystem.h>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kLineLifeTicks = 3000;

// A script's text for the screen: its first line, at most
// kMessageTextLength bytes (a cut never splits a UTF-8 sequence).
std::string OneShortLine(const char* text)
{
    std::string line(text ? text : "");
    // With no line break the search gives npos, the largest size_t, so min keeps the whole length.
    line.resize(std::min(line.find_first_of("\r\n"), line.size()));
    if (line.size() > static_cast<size_t>(kMessageTextLength)) {
        size_t cut = static_cast<size_t>(kMessageTextLength);
        // The byte at cut is the first one dropped. If it is a UTF-8 continuation byte, its
        // character straddles the limit, so cut moves back to the lead byte and the whole
        // character goes.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
    }
    return line;
}

// A fixed-width name field: at most width - 1 characters, terminated.
void CopyName(char* field, int width, const char* name)
{
    // Zeroing the whole field supplies the terminator, since strncpy adds none when the name fills
    // all width - 1 characters. A null name leaves the field empty.
    std::memset(field, 0, static_cast<size_t>(width));
    if (name)
        std::strncpy(field, name, static_cast<size_t>(width - 1));
}

// A received name field, read within its width.
std::string FieldText(const char* field, int width)
{
    // The field may arrive without a terminator, so strnlen stops at its width.
    return std::string(field, strnlen(field, static_cast<size_t>(width)));
}

bool ValidClient(int client)
{
    return client >= 0 && client < kGameClients;
}

// The line a message shows: a printf form with only %s, filled in with the
// record's names (and the kind name for the three-name messages).
std::string FormatMessage(const NetPackMessage& m)
{
    const char* format = MessageFormat(m.messageId);
    const std::string first = FieldText(m.name1, NetPackMessage::kNameField);
    const std::string second = FieldText(m.name2, NetPackMessage::kNameField);
    const std::string kind = KindName(m.kind.Get());
    // The kind name sits between the two names, so a three-name format reads first, kind, second.
    // Other messages can use only the first name.
    const std::string* values[3] = {&first, &kind, &second};
    const int available = MessageTakesThreeNames(m.messageId) ? 3 : 1;
    std::string out;
    int used = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (used < available)
                out += *values[used];
            // Counted even when no value is left, so a surplus %s vanishes from the line instead
            // of reading past the array.
            ++used;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

void Game::ResetMatchTables()
{
    for (int c = 0; c < kGameClients; ++c) {
        kills[c] = 0;
        deaths[c] = 0;
        scoreChanged[c] = false;
        slotsChanged[c] = false;
        activeSlot[c] = 0;
        std::memset(slotType[c], 0, sizeof(slotType[c]));
        std::memset(slotCount[c], 0, sizeof(slotCount[c]));
        std::memset(slotName[c], 0, sizeof(slotName[c]));
        userInfo[c] = NetPackUserInfo();
        botSlot[c] = false;
    }
    std::fill(std::begin(teamScore), std::end(teamScore), 0);
    // Team 0 can win, so -1 stands for no winner yet.
    winner = -1;
}

void Game::SetMSGOperator(short id, const char* name1, const char* name2, unsigned int kind)
{
    NetPackMessage message;
    message.messageId = static_cast<signed char>(id);
    CopyName(message.name1, NetPackMessage::kNameField, name1);
    CopyName(message.name2, NetPackMessage::kNameField, name2);
    message.kind = kind;
    pendingMessages.push_back(message);
    // A server's message line is every client's: each entry goes out as it
    // is made (the frame may clear the pending list before the next pass).
    if (isServer && netSys && netSys->isServer)
        netSys->SendToAll(NetRecordBytes(message));
}

void Game::AddMessageText(const char* text)
{
    pendingTexts.push_back(OneShortLine(text));
}

void Game::SetScriptBanner(const char* text)
{
    // The banner is replaced at once and does not pass through the pending list; a null text
    // empties it.
    scriptBanner = OneShortLine(text).c_str();
}

void Game::UpdateScore(const NetPackScore& record)
{
    const int client = record.client.Get();
    const int newWinner = record.winner.Get();
    // Checked before the first write, so a refused record leaves the scores, kills and winner
    // untouched.
    if (!ValidClient(client) || newWinner < -1 || newWinner >= kTeams)
        return;
    for (int t = 0; t < kTeams; ++t)
        teamScore[t] = record.teamScore[t].Get();
    kills[client] = record.kills.Get();
    deaths[client] = record.deaths.Get();
    winner = newWinner;
    // A won match is over on every machine: ships stop as they do before the start.
    if (winner >= 0) {
        showScore = true;
        matchRunning = false;
    }
}

void Game::UpdateSlots(const NetPackSlots& record)
{
    const int client = record.client.Get();
    if (!ValidClient(client))
        return;
    const int active = record.activeSlot;
    // Compared before the loop below overwrites the old counts. Only client 0 flashes, on a change
    // of active slot or of the count in it: going from 5 to 4 in the same slot is enough.
    if (client == 0 && (active != activeSlot[client] ||
                        (active < kSlotsPerClient && record.slotCount[active] != slotCount[client][active])))
        FlashSlot();
    for (int s = 0; s < kSlotsPerClient; ++s) {
        slotType[client][s] = record.slotType[s];
        slotCount[client][s] = record.slotCount[s];
    }
    activeSlot[client] = static_cast<uint8_t>(active);
    // An active index past the last slot is still stored, but it has no name entry to fill.
    if (active < kSlotsPerClient)
        CopyName(slotName[client][active], kSlotNameSize,
                 FieldText(record.activeName, NetPackSlots::kNameField).c_str());
}

void Game::UpdateMessage(const NetPackMessage& record)
{
    pendingMessages.push_back(record);
}

void Game::ReportLine(const char* line) const
{
    // The hook gets the line first; the log receives it only when the hook returns false.
    if (!hooks->ConsoleLine(line))
        LogPrint("%s\n", line);
}

void Game::UpdateMessageLine()
{
    const uint32_t now = TimeSystem::Now();
    // One timer serves all lines, so they leave one at a time, oldest first: three lines added
    // together at tick 0 go at about 3000, 6000 and 9000. A full list gives up its oldest line
    // without waiting.
    if (TicksBetween(lastLineTime, now) >= kLineLifeTicks || messageLineCount >= kMessageLines) {
        if (messageLineCount > 0) {
            std::rotate(messageLines, messageLines + 1, messageLines + messageLineCount);
            messageLines[--messageLineCount].Empty();
        }
        lastLineTime = now;
    }
    const auto addLine = [&](const std::string& line) {
        if (messageLineCount >= kMessageLines) {
            // Several lines can arrive in one call, so room is made again here. The rotation moves
            // the oldest line to the end, where the new text overwrites it.
            std::rotate(messageLines, messageLines + 1, messageLines + messageLineCount);
            --messageLineCount;
        }
        messageLines[messageLineCount++] = line.c_str();
        ReportLine(line.c_str());
        // A new line restarts the wait for the older ones too.
        lastLineTime = now;
        hooks->MessageLineSound();
    };
    for (const NetPackMessage& message : pendingMessages)
        addLine(FormatMessage(message));
    pendingMessages.clear();
    for (const std::string& text : pendingTexts)
        addLine(text);
    pendingTexts.clear();
}
