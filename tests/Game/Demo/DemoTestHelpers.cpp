/*
 * Builds network messages from a few plain numbers and strings them into demos held in memory.
 * ScoresAt makes a Score message per time and hands it to Add, which turns it into bytes and
 * appends them as a record.
 */
#include "DemoTestHelpers.h"

namespace demotest {

NetPackScore Score(int client, int kills)
{
    NetPackScore r;
    r.client = static_cast<uint16_t>(client);
    r.kills = static_cast<int16_t>(kills);
    r.winner = -1;
    return r;
}

NetPackDestroy Destroy(int index)
{
    NetPackDestroy r;
    r.index = static_cast<uint16_t>(index);
    return r;
}

NetPackUpdate Update(int index, float x)
{
    NetPackUpdate r;
    r.index = static_cast<uint16_t>(index);
    r.pos.Set(x, 0.0f, 0.0f);
    r.scale = 1.0f;
    r.health = 100;
    return r;
}

NetPackCreateShort ShortCreate(int index)
{
    NetPackCreateShort r;
    r.index = static_cast<uint16_t>(index);
    r.networkClass = 9;
    return r;
}

NetPackLeave Leave()
{
    return NetPackLeave();
}

// Times {0, 500} give client 0 with 0 kills, then client 1 with 1 kill; an empty list gives an
// empty demo.
std::vector<unsigned char> ScoresAt(const std::vector<uint32_t>& times)
{
    std::vector<unsigned char> demo;
    for (size_t i = 0; i < times.size(); ++i)
        Add(demo, times[i], Score(static_cast<int>(i), static_cast<int>(i)));
    return demo;
}

} // namespace demotest
