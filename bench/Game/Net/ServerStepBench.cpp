// The server step with 16 clients on loopback and 500 replicated objects:
// the time of one World::ServerLive and the bytes each client receives per
// second, beside the figure the message sizes imply.
//
//     build/bin/bench_game_net [--seconds S]
//
// One process: a headless Game whose server world holds 500 moving objects,
// and 16 raw client connections to 127.0.0.1 that join with their user
// information, then send one input message per step (as a client frame
// does) and read and discard what the server sends, parsing it into
// messages to count them. Steps are paced at 60 a second at most, each
// step's frame time being the real time since the previous one (as the
// frame loop does), so simulated and real seconds agree and the send pass
// (gated on real time, more than sendInterval ticks apart) runs as often as
// in play; the pass rate is counted, not assumed.
//
// What a send pass replicates depends on the object: a player's ship goes
// out as an update (36 bytes) to every client heard within 0.5 s; any other
// object as a modification (88 bytes) only when it was marked for the
// network. So the 500 objects are measured four ways: sent as updates, sent
// as modifications (marked every step), moving but unmarked, and sent as
// updates to clients that have fallen silent.

#include "../BenchWorld.h"

#include <Game/Match/Game.h>
#include <Game/Net/NetMessages.h>
#include <Game/Net/NetSocket.h>
#include <Game/Net/Network.h>
#include <Game/World/GameObject.h>
#include <Game/World/World.h>
#include <Utils/LuaReg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kObjects = 500;
constexpr int kClients = kNetMaxClients;
constexpr int kStepsPerSecond = 60;
constexpr auto kStepPeriod = std::chrono::microseconds(1000000 / kStepsPerSecond);
constexpr int kWarmUpSteps = kStepsPerSecond / 2;
constexpr double kMostPassesPerSecond = 30.0;
constexpr double kSilenceSeconds = 0.5; // clients silent longer get no updates
constexpr int kReadsPerDrain = 256;
constexpr double kJoinSeconds = 10.0;
constexpr double kMostFrameSeconds = 0.25;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A raw client connection: writes whole records and reads whatever the
// server sends, cutting the stream into the fixed-size messages.
class BenchClient {
public:
    bool Connect(uint16_t port)
    {
        socket = NetSocket::OpenStream();
        NetAddress to;
        to.host = 0x7F000001u;
        to.port = port;
        return socket.IsOpen() && socket.Connect(to);
    }

    template <class Record> bool Send(Record record)
    {
        const auto* bytes = NetRecordBytes(record);
        size_t done = 0;
        for (int tries = 0; done < sizeof(Record) && tries < 1000; ++tries) {
            const int n = socket.Write(bytes + done, sizeof(Record) - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n != NET_WOULD_BLOCK)
                break;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        broken = broken || done != sizeof(Record);
        return !broken;
    }

    // Reads what is there (bounded), counting bytes and whole messages.
    // Returns the bytes read.
    uint64_t Drain()
    {
        uint64_t got = 0;
        unsigned char chunk[65536];
        for (int i = 0; i < kReadsPerDrain; ++i) {
            const int n = socket.Read(chunk, sizeof chunk);
            if (n <= 0) {
                broken = broken || n != NET_WOULD_BLOCK;
                break;
            }
            got += static_cast<uint64_t>(n);
            pending.insert(pending.end(), chunk, chunk + n);
        }
        bytes += got;
        Parse();
        return got;
    }

    void ResetCounts()
    {
        bytes = 0;
        std::fill(std::begin(messages), std::end(messages), 0);
    }

    NetSocket socket;
    int id = 0;
    bool refused = false;
    bool broken = false;
    uint64_t bytes = 0;
    uint64_t messages[kNetMessageIdCount + 1] = {};

private:
    void Parse()
    {
        size_t at = 0;
        while (at < pending.size()) {
            const int size = NetMessageSize(pending[at]);
            if (size == 0) {
                broken = true; // the stream cannot be cut any more
                at = pending.size();
                break;
            }
            if (pending.size() - at < static_cast<size_t>(size))
                break;
            const unsigned char* message = pending.data() + at;
            ++messages[message[0]];
            if (message[0] == NETMSG_IDFROMSERVER) {
                const int given = NetRecordFrom<NetPackIdFromServer>(message).clientId.Get();
                id = given;
                refused = given == 0;
            }
            at += static_cast<size_t>(size);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    }

    std::vector<unsigned char> pending;
};

enum class Replication { Updates, Modifies, Unmarked, UpdatesToSilentClients };

struct Scenario {
    const char* name;
    Replication replication;
    int recordSize; // bytes per object per pass the rules imply, 0: none
};

struct StepTimes {
    std::vector<double> withPass;    // ms
    std::vector<double> withoutPass; // ms
};

struct Figures {
    int steps = 0;
    int passes = 0;
    // Per client, the passes that came within kSilenceSeconds of the
    // server last hearing it, by the server's own clock; summed.
    int passesInSilence = 0;
    double simulatedSeconds = 0.0;
    double realSeconds = 0.0;
    StepTimes times;
    uint64_t serverBytesSent = 0;
    uint64_t bytesMin = 0;
    uint64_t bytesMax = 0;
    uint64_t bytesTotal = 0;
    uint64_t updates = 0; // summed over clients
    uint64_t modifies = 0;
    double lastBytesAfter = -1.0; // seconds into the run of the last received bytes
    bool ok = true;
};

// The headless server: a game, its world of kObjects moving spheres in a
// 32 x 32 x 8 grid, and the transport listening on a free loopback port.
class BenchServer {
public:
    BenchServer() : bench(Spheres())
    {
        game->frameSeconds = 1.0f / kStepsPerSecond;
        // Joining clients get no ship: the figures are the objects' alone.
        luaL_dostring(bench.L, "function w.CreatePlayer() return nil end");
        // The level's objects: every machine has them, a join sends no
        // creates for them, only their updates.
        world->worldObjects = world->NumObjs();

        netSys->gamePort = 0;
        netSys->lanPort = 0;
        netSys->lanSearch = false;
        listening = netSys->Init(true) == 0;
    }
    ~BenchServer() { netSys->Close(); }

    void SetReplication(Replication r)
    {
        const bool asShips = r == Replication::Updates || r == Replication::UpdatesToSilentClients;
        for (GameObject* obj : objects)
            obj->SetFlag(OBJF_PLAYER, asShips);
    }
    // What a script does to an object whose change the clients must see.
    void MarkForNetwork()
    {
        for (GameObject* obj : objects)
            obj->SetFlag(OBJF_NET_UPDATE);
    }

    static BenchWorldSetup Spheres()
    {
        BenchWorldSetup setup;
        setup.objects = kObjects;
        setup.spreadXY = 900.0f;
        setup.spreadZ = 200.0f;
        return setup;
    }

    BenchWorld bench;
    World* world = bench.world;
    std::vector<GameObject*>& objects = bench.objects;
    bool listening = false;
};

bool DrainAll(std::vector<BenchClient>& clients, uint64_t* received = nullptr)
{
    bool ok = true;
    for (BenchClient& c : clients) {
        const uint64_t got = c.Drain();
        if (received)
            *received += got;
        ok = ok && !c.broken;
    }
    return ok;
}

// Connects every client, waits for its id and sends its user information.
bool Join(BenchServer& server, std::vector<BenchClient>& clients)
{
    for (BenchClient& c : clients)
        if (!c.Connect(netSys->gamePort))
            return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(kJoinSeconds));
    auto allHaveIds = [&] {
        return std::all_of(clients.begin(), clients.end(), [](const BenchClient& c) { return c.id > 0; });
    };
    while (!allHaveIds() && Clock::now() < deadline) {
        server.world->ServerLive();
        if (!DrainAll(clients))
            return false;
        if (std::any_of(clients.begin(), clients.end(), [](const BenchClient& c) { return c.refused; }))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!allHaveIds())
        return false;
    for (BenchClient& c : clients) {
        NetPackUserInfo info;
        info.clientId = static_cast<uint16_t>(c.id);
        char name[NetPackUserInfo::kNameField];
        std::snprintf(name, sizeof name, "bench%d", c.id);
        NetCopyName(info.name, sizeof info.name, name);
        NetCopyName(info.ship, sizeof info.ship, "Ship_Wasp");
        info.team = 1;
        info.levelCount = static_cast<uint16_t>(server.world->GetWorldObjects());
        if (!c.Send(info))
            return false;
    }
    return true;
}

bool SendInputs(std::vector<BenchClient>& clients)
{
    NetPackUserInput input;
    input.ticks = static_cast<uint16_t>(1000 / kStepsPerSecond);
    bool ok = true;
    for (BenchClient& c : clients)
        ok = c.Send(input) && ok;
    return ok;
}

// Runs `steps` paced server steps after a warm-up; the clients speak every
// step unless the scenario silences them once the measurement starts.
Figures Run(BenchServer& server, std::vector<BenchClient>& clients, const Scenario& s, int steps)
{
    Figures f;
    server.SetReplication(s.replication);
    const bool marks = s.replication == Replication::Modifies;
    const bool silent = s.replication == Replication::UpdatesToSilentClients;
    // A step may run late, never endlessly: twice the planned time at most.
    const Clock::time_point deadline =
        Clock::now() + 2 * kStepPeriod * (kWarmUpSteps + steps) + std::chrono::seconds(2);

    Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    Clock::time_point previousStep = start - kStepPeriod;
    std::vector<uint32_t> passTimes;
    const uint32_t sentBefore = netSys->bytesSent;
    uint32_t sentAtStart = sentBefore;
    for (int step = 0; step < kWarmUpSteps + steps && Clock::now() < deadline; ++step) {
        const bool measured = step >= kWarmUpSteps;
        if (step == kWarmUpSteps) {
            for (BenchClient& c : clients)
                c.ResetCounts();
            sentAtStart = netSys->bytesSent;
            start = Clock::now();
        }
        if (marks)
            server.MarkForNetwork();
        if (!(silent && measured))
            f.ok = SendInputs(clients) && f.ok;

        const uint32_t lastPass = server.world->lastSendTime;
        const Clock::time_point t0 = Clock::now();
        game->frameSeconds = static_cast<float>(std::min(Seconds(t0 - previousStep), kMostFrameSeconds));
        previousStep = t0;
        server.world->ServerLive();
        const double ms = Seconds(Clock::now() - t0) * 1000.0;
        const bool passed = server.world->lastSendTime != lastPass;

        uint64_t received = 0;
        f.ok = DrainAll(clients, &received) && f.ok;
        if (measured) {
            ++f.steps;
            f.simulatedSeconds += static_cast<double>(game->frameSeconds);
            f.passes += passed ? 1 : 0;
            if (passed)
                passTimes.push_back(server.world->lastSendTime);
            (passed ? f.times.withPass : f.times.withoutPass).push_back(ms);
            if (received > 0)
                f.lastBytesAfter = Seconds(Clock::now() - start);
        }
        // A late step is not caught up: the next one waits a period from now.
        next = std::max(next + kStepPeriod, Clock::now());
        std::this_thread::sleep_until(next);
    }
    // What is still in flight of the last pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.ok = DrainAll(clients) && f.ok;
    f.realSeconds = Seconds(Clock::now() - start);
    f.serverBytesSent = netSys->bytesSent - sentAtStart;

    const uint32_t silenceTicks = static_cast<uint32_t>(kSilenceSeconds * 1000);
    for (const BenchClient& c : clients)
        for (uint32_t at : passTimes)
            f.passesInSilence +=
                Game::TicksBetween(netSys->clientLastHeard[c.id], at) <= silenceTicks ? 1 : 0;
    f.bytesMin = UINT64_MAX;
    for (const BenchClient& c : clients) {
        f.bytesMin = std::min(f.bytesMin, c.bytes);
        f.bytesMax = std::max(f.bytesMax, c.bytes);
        f.bytesTotal += c.bytes;
        f.updates += c.messages[NETMSG_UPDATEOBJECT];
        f.modifies += c.messages[NETMSG_MODIFYOBJECT];
    }
    return f;
}

struct Spread {
    double mean = 0.0;
    double median = 0.0;
    double max = 0.0;
};

Spread SpreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    double sum = 0.0;
    for (double x : v)
        sum += x;
    s.mean = sum / static_cast<double>(v.size());
    s.median = v[v.size() / 2];
    s.max = v.back();
    return s;
}

void Report(const Scenario& s, const Figures& f)
{
    const double simulated = std::max(f.simulatedSeconds, 1e-9);
    const double passesPerSecond = f.passes / simulated;
    const double perClient = static_cast<double>(f.bytesTotal) / kClients / simulated;
    const Spread pass = SpreadOf(f.times.withPass);
    const Spread idle = SpreadOf(f.times.withoutPass);
    std::printf("\n%s%s\n", s.name, f.ok ? "" : "  [a client connection failed]");
    std::printf("  %d steps, %.2f s simulated (%.2f s real), %d send passes = %.1f passes/s\n", f.steps,
                simulated, f.realSeconds, f.passes, passesPerSecond);
    std::printf("  step time, ms:  with a send pass mean %.3f median %.3f max %.3f;"
                "  without mean %.3f median %.3f max %.3f\n",
                pass.mean, pass.median, pass.max, idle.mean, idle.median, idle.max);
    std::printf("  received per client: %.0f B/s (clients %.0f .. %.0f B/s); updates %.1f/pass, "
                "modifications %.1f/pass per client\n",
                perClient, static_cast<double>(f.bytesMin) / simulated,
                static_cast<double>(f.bytesMax) / simulated,
                f.passes ? static_cast<double>(f.updates) / kClients / f.passes : 0.0,
                f.passes ? static_cast<double>(f.modifies) / kClients / f.passes : 0.0);
    std::printf("  server queued %.0f B/s in all, clients read %.0f B/s in all\n",
                static_cast<double>(f.serverBytesSent) / simulated,
                static_cast<double>(f.bytesTotal) / simulated);
    if (s.recordSize == 0) {
        std::printf("  implied: 0 B/s (nothing is marked for the network)\n");
        return;
    }
    const double perPass = static_cast<double>(kObjects) * s.recordSize;
    if (s.replication == Replication::UpdatesToSilentClients) {
        const double passesPerClient = static_cast<double>(f.passesInSilence) / kClients;
        const double implied = perPass * passesPerClient / simulated;
        std::printf(
            "  implied: %d x %d B per pass for the %.1f passes (per client) within %.1f s of its last "
            "input only = %.0f B/s over the run; measured/implied %.3f; last bytes %.2f s into the "
            "silence\n",
            kObjects, s.recordSize, passesPerClient, kSilenceSeconds, implied, perClient / implied,
            f.lastBytesAfter);
        return;
    }
    const double implied = perPass * passesPerSecond;
    const double most = perPass * kMostPassesPerSecond;
    std::printf("  implied: %d x %d B = %.0f B per pass; at %.1f passes/s %.0f B/s (measured/implied %.3f); "
                "at the most, %.0f passes/s, %.0f B/s (measured/most %.3f)\n",
                kObjects, s.recordSize, perPass, passesPerSecond, implied, perClient / implied,
                kMostPassesPerSecond, most, perClient / most);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::clamp(std::atof(argv[i + 1]), 0.5, 20.0);
    const int steps = static_cast<int>(seconds * kStepsPerSecond);

    BenchServer server;
    if (!server.listening) {
        std::fprintf(stderr, "bench_game_net: the server could not open its sockets\n");
        return 1;
    }
    std::vector<BenchClient> clients(kClients);
    if (!Join(server, clients)) {
        std::fprintf(stderr, "bench_game_net: the %d clients did not all join\n", kClients);
        return 1;
    }
    std::printf("server step: %d objects, %d clients on 127.0.0.1:%u, %d steps/s, send interval %u ticks\n",
                kObjects, kClients, static_cast<unsigned>(netSys->gamePort), kStepsPerSecond,
                static_cast<unsigned>(game->sendInterval));

    const Scenario scenarios[] = {
        {"updates: every object sent each pass as a position update", Replication::Updates,
         static_cast<int>(sizeof(NetPackUpdate))},
        {"modifications: every object marked for the network each step", Replication::Modifies,
         static_cast<int>(sizeof(NetPackModify))},
        {"unmarked: moving objects nothing marks for the network", Replication::Unmarked, 0},
        {"updates to silent clients: no input once the measurement starts",
         Replication::UpdatesToSilentClients, static_cast<int>(sizeof(NetPackUpdate))},
    };
    bool ok = true;
    for (const Scenario& s : scenarios) {
        const Figures f = Run(server, clients, s, steps);
        Report(s, f);
        ok = ok && f.ok;
    }
    return ok ? 0 : 1;
}
