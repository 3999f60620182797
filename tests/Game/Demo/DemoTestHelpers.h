#pragma once

#include <Game/Demo/DemoFile.h>
#include <Game/Net/NetMessages.h>

#include <cstdint>
#include <vector>

// Small demos built in code: whole messages of a few kinds, appended as
// records at given times.
namespace demotest {

NetPackScore Score(int client, int kills);
NetPackDestroy Destroy(int index);
NetPackUpdate Update(int index, float x);
NetPackCreateShort ShortCreate(int index);
NetPackLeave Leave();

template <class Record> void Add(std::vector<unsigned char>& demo, uint32_t time, Record record)
{
    DemoAppendRecord(demo, time, NetRecordBytes(record));
}

// Score records of clients 0, 1, 2, ... (kills = their order) at these times.
std::vector<unsigned char> ScoresAt(const std::vector<uint32_t>& times);

} // namespace demotest
