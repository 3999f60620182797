/*
 * Exercises the connection layer over real loopback sockets: joining, message framing, drops,
 * time-outs and the search for a server. Connected joins two Network objects, RawClient puts a
 * plain socket in slot 1 of a server so that a test can send arbitrary bytes, and PeerPair watches
 * one send queue. Receive calls return 0 while no whole message has arrived, so the tests poll
 * them with WaitUntil. A server handles joins and closed connections while it is being called, so
 * Connect runs on one thread as another serves. A non-zero clientLastHeard marks a slot in use.
 */
#include "NetTestHelpers.h"

#include <Game/Net/Network.h>
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace nettest;

namespace {

// A server with one client connected by address.
struct Connected {
    Network server;
    Network client;
    int levelCount = 0;
    int maxScore = 0;
    int result = -1;

    Connected()
    {
        // The server picks free ports while it is set up, so this must come before AimAt, which
        // reads them.
        InitServer(server);
        AimAt(client, server);
        client.timeout = 5.0f;
        if (client.Init(false) == 0)
            result = ConnectWhileServing(client, server, levelCount, maxScore);
    }
};

TEST(Network, ClientConnectsByAddressAndMessagesFlowBothWays)
{
    ScopedLog log;
    Connected net;
    ASSERT_EQ(net.result, 0);
    EXPECT_EQ(net.client.localClientId, 1);
    EXPECT_EQ(net.client.gameType, 3);
    EXPECT_EQ(net.levelCount, 42);
    EXPECT_EQ(net.maxScore, 10);
    EXPECT_NE(net.server.clientLastHeard[1], 0u); // reserved at accept
    EXPECT_EQ(net.server.sentCount[NETMSG_IDFROMSERVER], 1u);
    EXPECT_EQ(net.client.receivedCount[NETMSG_IDFROMSERVER], 1u);
    EXPECT_TRUE(log.Has("Server address is " + std::string(net.server.serverAddress.data()) + "\n"));
    EXPECT_TRUE(log.Has("Connected to server, client id=1\n"));

    NetPackUserInput input;
    input.ticks = 16;
    input.actions[20] = 1;
    input.rot.Set(10.0f, 0.0f, 90.0f);
    input.trailer = 0; // the send function writes it
    ASSERT_TRUE(net.client.SendToServer(NetRecordBytes(input)));

    unsigned char buffer[kNetMaxMessageSize];
    int got = 0;
    ASSERT_TRUE(WaitUntil([&] { return (got = net.server.ReceiveFromClient(1, buffer)) > 0; }));
    // The length leaves out the trailer: the record takes 37 bytes on the wire and the call
    // reports 36. The score below gives 17 of 18 the same way.
    EXPECT_EQ(got, 36);
    const NetPackUserInput back = NetRecordFrom<NetPackUserInput>(buffer);
    EXPECT_EQ(back.ticks.Get(), 16);
    EXPECT_EQ(back.actions[20], 1);
    EXPECT_EQ(back.rot.z.Get(), 90.0f);
    EXPECT_EQ(net.server.receivedCount[NETMSG_USERINPUT], 1u);

    NetPackScore score;
    score.client = 1;
    score.winner = -1;
    ASSERT_TRUE(net.server.SendToAll(NetRecordBytes(score)));
    ASSERT_TRUE(WaitUntil([&] { return (got = net.client.ReceiveFromServer(buffer)) > 0; }));
    EXPECT_EQ(got, 17);
    EXPECT_EQ(NetRecordFrom<NetPackScore>(buffer).winner.Get(), -1);

    unsigned sent = 0, received = 0;
    net.client.GetTraffic(sent, received);
    // Traffic counts trailers too: one user input of 37 bytes went out, and a client id answer of
    // 10 plus a score of 18 came in.
    EXPECT_EQ(sent, 37u);
    EXPECT_EQ(received, 10u + 18u);
    EXPECT_FALSE(net.client.ServerLost());

    // The client leaves: the server frees the slot and says so.
    net.client.Close();
    EXPECT_TRUE(WaitUntil([&] {
        // The server notices the closed connection while reading, so the wait has to keep calling
        // ReceiveFromClient; watching clientLastHeard alone would time out.
        net.server.ReceiveFromClient(1, buffer);
        return net.server.clientLastHeard[1] == 0;
    }));
    EXPECT_TRUE(log.Has("client 1 closed the connection"));
}

// The traffic report at program exit covers the whole run: the network
// object lives across games, and closing one game's connections keeps what
// was counted.
TEST(Network, TrafficCountsAddUpOverGamesAndSurviveClose)
{
    ScopedLog log;
    Network server, client;
    unsigned char buffer[kNetMaxMessageSize];
    // Both objects are used twice without being rebuilt: Close must leave them fit for another
    // Init, with the counters kept.
    for (int game = 1; game <= 2; ++game) {
        SCOPED_TRACE(game);
        InitServer(server);
        AimAt(client, server);
        client.timeout = 5.0f;
        ASSERT_EQ(client.Init(false), 0);
        int levelCount = 0, maxScore = 0;
        ASSERT_EQ(ConnectWhileServing(client, server, levelCount, maxScore), 0);
        NetPackUserInput input;
        ASSERT_TRUE(client.SendToServer(NetRecordBytes(input)));
        // Closing before the message has been read could lose it and leave the received count
        // short.
        ASSERT_TRUE(WaitUntil([&] { return server.ReceiveFromClient(1, buffer) > 0; }));
        client.Close();
        server.Close();
    }

    EXPECT_EQ(server.sentCount[NETMSG_IDFROMSERVER], 2u);
    EXPECT_EQ(server.receivedCount[NETMSG_USERINPUT], 2u);
    EXPECT_EQ(client.receivedCount[NETMSG_IDFROMSERVER], 2u);
    EXPECT_EQ(client.sentCount[NETMSG_USERINPUT], 2u);
    unsigned sent = 0, received = 0;
    client.GetTraffic(sent, received);
    EXPECT_EQ(sent, 2u * 37u);
    const std::string report = server.TrafficReport().data();
    // The pairs are sent/received: the server sent none and received 2 messages of 37 bytes, which
    // makes 74.
    EXPECT_NE(report.find("NETMSG_USERINPUT : (0/2) * 37 = (0/74)\n"), std::string::npos) << report;
}

// Clients connect one after another on this thread while a second thread plays the server, because
// Connect waits for the server's answer.
TEST(Network, SixteenClientsJoinAndTheSeventeenthIsRefused)
{
    ScopedLog log;
    Network server;
    InitServer(server);
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread serving([&] {
        unsigned char buffer[kNetMaxMessageSize];
        WaitUntil(
            [&] {
                if (server.AcceptClients(1, 5, 3) > 0)
                    ++accepted;
                // Reading from every slot is what lets the server notice a leaving client and free
                // its slot.
                for (int id = 1; id <= kNetMaxClients; ++id)
                    while (server.ReceiveFromClient(id, buffer) > 0) {
                    }
                return stop.load();
            },
            30.0);
    });

    std::vector<std::unique_ptr<Network>> clients;
    std::vector<int> ids;
    for (int i = 0; i < 17; ++i) {
        auto client = std::make_unique<Network>();
        AimAt(*client, server);
        client->timeout = 5.0f;
        ASSERT_EQ(client->Init(false), 0);
        int levelCount = 0, maxScore = 0;
        const int result = client->Connect(levelCount, maxScore);
        if (i < 16) {
            ASSERT_EQ(result, 0) << "client " << i;
            ids.push_back(client->localClientId);
        } else {
            // Result 1 means the server was reached but gave no valid id, so localClientId stays
            // -1.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(client->localClientId, -1);
        }
        clients.push_back(std::move(client));
    }
    // Which client gets which slot is not assumed; sorted, the ids must be 1 to 16 without gaps or
    // repeats.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ids[i], i + 1);
    EXPECT_TRUE(log.Has("Could not connect - server is full\n"));
    EXPECT_TRUE(log.Has("Client not connected - server is full\n"));

    // A slot freed by a leaving client is the one the next client gets.
    clients[4]->Close();
    const int freedId = ids[4];
    // The late client must not connect before this: with the slot still taken it would be refused
    // as the seventeenth was.
    EXPECT_TRUE(WaitUntil([&] { return server.clientLastHeard[freedId] == 0; }));
    Network late;
    AimAt(late, server);
    late.timeout = 5.0f;
    ASSERT_EQ(late.Init(false), 0);
    int levelCount = 0, maxScore = 0;
    EXPECT_EQ(late.Connect(levelCount, maxScore), 0);
    EXPECT_EQ(late.localClientId, freedId);

    // After the join this thread is the only one using the server, so SendToAll cannot run at the
    // same time as AcceptClients or a read.
    stop = true;
    serving.join();
    // 16 first joins plus the late one; turning a client away does not give a positive result from
    // AcceptClients.
    EXPECT_EQ(accepted.load(), 17);

    // A broadcast reaches every one of the sixteen, the last slot too.
    clients[4] = nullptr;
    clients.back() = nullptr; // refused, holds no slot
    NetPackScore score;
    score.client = 16;
    score.winner = -1;
    ASSERT_TRUE(server.SendToAll(NetRecordBytes(score)));
    unsigned char buffer[kNetMaxMessageSize];
    std::vector<Network*> members = {&late};
    for (auto& client : clients)
        if (client)
            members.push_back(client.get());
    // 17 entries, less the one that left and the one refused, make 15; with the late client that
    // is 16.
    ASSERT_EQ(members.size(), 16u);
    for (Network* member : members) {
        SCOPED_TRACE(member->localClientId);
        EXPECT_TRUE(WaitUntil([&] { return member->ReceiveFromServer(buffer) > 0; }));
        EXPECT_EQ(buffer[0], NETMSG_SCORE);
    }
}

// Drops are logged at most once a second; the ones that log did not show
// are in the game's total when the transport closes, and in the report.
TEST(Network, DropsNotYetLoggedAreInTheTotalAtCloseAndInTheReport)
{
    ScopedLog log;
    Network net;
    // Four drops in quick succession: the first is logged at once with a count of 1, the other
    // three fall within the same second and show up in the total of 4.
    for (int i = 0; i < 4; ++i)
        net.NoteRefused("the server", "index outside the object list");
    EXPECT_TRUE(log.Has("dropped 1 malformed message(s) from the server"));
    net.Close();
    EXPECT_TRUE(log.Has("Network: 4 malformed message(s) dropped in this game\n")) << log.Text();
    EXPECT_NE(std::string(net.TrafficReport().data()).find("Malformed messages dropped: 4\n"),
              std::string::npos);
    net.Close();
    const std::string text = log.Text();
    EXPECT_EQ(text.find("dropped in this game"), text.rfind("dropped in this game"))
        << "a second close repeats";
}

TEST(Network, ClientFindsTheServerOnTheLocalNetworkByName)
{
    ScopedLog log;
    // The broadcast address comes from the settings.
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_dostring(L, "cfg = { net_broadcast = '127.255.255.255' }"), LUA_OK);
    SetLuaState(L);

    Network client;
    // Port 0 lets Init choose one and store it back in lanPort. The client therefore starts first,
    // and the server is given the chosen port to announce to.
    client.lanPort = 0;
    client.timeout = 5.0f;
    // The word LAN in place of an address makes Connect search for a server that announces the
    // name Arena.
    client.SetServer("LAN", "Arena");
    ASSERT_EQ(client.Init(false), 0);

    Network server;
    server.gamePort = 0;
    server.lanPort = client.lanPort;
    server.gameName = "Arena";
    ASSERT_EQ(server.Init(true), 0);
    client.gamePort = server.gamePort;

    // Announcements the client must pass over: another game, a wrong
    // trailer, a short datagram, a name not terminated within its field.
    NetSocket decoy = NetSocket::OpenDatagram(0, false);
    NetAddress to;
    NetAddress::FromString("127.0.0.1", client.lanPort, to);
    NetPackGameName other;
    NetCopyName(other.name, NetPackGameName::kNameField, "Arena2");
    // Had the client taken this record, gameType would be 9 instead of the 3 expected at the end.
    other.gameType = 9;
    NetPackGameName badTrailer;
    NetCopyName(badTrailer.name, NetPackGameName::kNameField, "Arena");
    badTrailer.trailer = 0;
    NetPackGameName unterminated;
    // Fills the whole field, so no terminator follows the name inside it; reading it as a plain C
    // string would run past the field.
    std::memset(unterminated.name, 'A', sizeof(unterminated.name));
    // Sent before Connect starts, so the decoys are already on their way to the client's port
    // ahead of the real announcement.
    for (const NetPackGameName& fake : {other, badTrailer, unterminated})
        ASSERT_TRUE(decoy.SendTo(to, &fake, sizeof(fake)));
    NetPackGameName right;
    NetCopyName(right.name, NetPackGameName::kNameField, "Arena");
    ASSERT_TRUE(decoy.SendTo(to, &right, 63));

    int levelCount = 0, maxScore = 0;
    const int result = ConnectWhileServing(client, server, levelCount, maxScore);
    // The global state is cleared before lua_close, so that nothing reaches the closed state
    // through it. Both come before the ASSERT, which leaves the test on failure.
    SetLuaState(nullptr);
    lua_close(L);

    ASSERT_EQ(result, 0);
    EXPECT_EQ(client.gameType, 3);
    EXPECT_EQ(std::string(client.serverAddress.data()), "127.0.0.1:" + std::to_string(server.gamePort));
    EXPECT_EQ(client.localClientId, 1);
    EXPECT_GE(server.sentCount[NETMSG_GAMENAME], 1u);
}

TEST(Network, AnnouncementsGoToEveryAttachedNetworkUnlessKeptToThisMachine)
{
    const std::vector<NetInterfaceAddress> interfaces = NetInterfaceAddresses();
    EXPECT_TRUE(std::any_of(interfaces.begin(), interfaces.end(), [](const NetInterfaceAddress& a) {
        return a.host == 0x7F000001u && a.up && a.loopback;
    })) << "loopback is not listed";
    const std::vector<uint32_t> attached = NetBroadcastHosts(interfaces);

    struct Case {
        const char* setting; // cfg.net_broadcast, nullptr: not set
        bool attachedToo;    // the attached networks' broadcasts come first
        uint32_t last;       // then this one
    };
    for (const Case& c : {Case{"127.255.255.255", false, 0x7FFFFFFFu}, Case{nullptr, true, 0xFFFFFFFFu},
                          Case{"not an address", true, 0xFFFFFFFFu}}) {
        ScopedLog log;
        lua_State* L = luaL_newstate();
        const std::string cfg =
            c.setting ? std::string("cfg = { net_broadcast = '") + c.setting + "' }" : "cfg = {}";
        ASSERT_EQ(luaL_dostring(L, cfg.c_str()), LUA_OK);
        SetLuaState(L);
        // Init only: nothing is announced until the server accepts clients.
        Network server;
        server.gamePort = 0;
        server.lanPort = 0;
        ASSERT_EQ(server.Init(true), 0);
        std::vector<NetAddress> expected;
        if (c.attachedToo)
            for (const uint32_t host : attached)
                expected.push_back(NetAddress{host, server.lanPort});
        // An attached network's broadcast can equal the final address, and then it must not be
        // announced to twice. When the setting keeps announcements to this machine, its address is
        // the whole list.
        if (std::find(attached.begin(), attached.end(), c.last) == attached.end() || !c.attachedToo)
            expected.push_back(NetAddress{c.last, server.lanPort});
        const std::vector<NetAddress> targets = server.AnnounceTargets();
        server.Close();
        SetLuaState(nullptr);
        lua_close(L);
        ASSERT_EQ(targets.size(), expected.size()) << (c.setting ? c.setting : "(not set)");
        for (size_t i = 0; i < targets.size(); ++i)
            EXPECT_EQ(targets[i].ToString().data(), std::string(expected[i].ToString().data()));
    }
}

TEST(Network, SearchAndConnectFailuresEndWithResultTwoInTime)
{
    Network nobody;
    nobody.lanPort = 0;
    nobody.timeout = 0.3f;
    nobody.SetServer("lan", "NoSuchGame");
    ASSERT_EQ(nobody.Init(false), 0);
    int levelCount = 0, maxScore = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nobody.Connect(levelCount, maxScore), 2);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Slightly below the 0.3 second time-out, to allow for clock rounding: the search must use its
    // whole time.
    EXPECT_GE(seconds, 0.29);
    EXPECT_LT(seconds, 5.0);

    // An address where nothing listens fails at once rather than waiting.
    NetSocket placeholder = NetSocket::Listen(0);
    const uint16_t closedPort = placeholder.LocalAddress().port;
    placeholder.Close();
    Network refused;
    refused.lanPort = 0;
    refused.timeout = 5.0f;
    refused.SetServer(("127.0.0.1:" + std::to_string(closedPort)).c_str(), "");
    ASSERT_EQ(refused.Init(false), 0);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(refused.Connect(levelCount, maxScore), 2);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Below the 5 second time-out, so waiting it out would fail the test.
    EXPECT_LT(seconds, 4.0);

    Network nonsense;
    nonsense.SetServer("not an address", "");
    ASSERT_EQ(nonsense.Init(false), 0);
    EXPECT_EQ(nonsense.Connect(levelCount, maxScore), 2);
}

struct AnswerCase {
    const char* what;
    Bytes answer;
    int result;
    int clientId;
};

NetPackIdFromServer IdAnswer(uint16_t id)
{
    NetPackIdFromServer answer;
    answer.clientId = id;
    answer.gameType = 2;
    answer.levelCount = 7;
    answer.maxScore = 5;
    return answer;
}

// A raw server answers the client's connection in different ways.
TEST(Network, ClientTakesOnlyAWholeValidClientId)
{
    Bytes cut = Wire(IdAnswer(4));
    // Only the trailer is wrong, so the client has to skip a message whose id byte is valid.
    cut.back() = 0;
    // Neither 0 nor 200 is a message id, so each is dropped as one byte of junk before the spoiled
    // answer.
    Bytes junkThenCutThenValid = {0, 200};
    junkThenCutThenValid.insert(junkThenCutThenValid.end(), cut.begin(), cut.end());
    const Bytes valid = Wire(IdAnswer(4));
    junkThenCutThenValid.insert(junkThenCutThenValid.end(), valid.begin(), valid.end());
    const AnswerCase cases[] = {
        {"valid after junk and a wrong trailer", junkThenCutThenValid, 0, 4},
        {"server full", Wire(IdAnswer(0)), 1, -1},
        {"id beyond 16", Wire(IdAnswer(17)), 1, -1},
        {"another message first", Wire(NetPackRunGame()), 1, -1},
        {"half an answer, then the end", Bytes(valid.begin(), valid.begin() + 5), 2, -1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLog log;
        NetSocket listener = NetSocket::Listen(0);
        Network client;
        client.lanPort = 0;
        client.timeout = 5.0f;
        client.SetServer(("127.0.0.1:" + std::to_string(listener.LocalAddress().port)).c_str(), "");
        ASSERT_EQ(client.Init(false), 0);
        int result = -1, levelCount = 0, maxScore = 0;
        // Connect waits for the answer, so it needs its own thread. The result and the counts are
        // read after the join, which makes that thread's writes visible here.
        std::thread connecting([&] { result = client.Connect(levelCount, maxScore); });
        NetSocket peer;
        EXPECT_TRUE(WaitUntil([&] { return (peer = listener.Accept()).IsOpen(); }));
        EXPECT_TRUE(WriteByteByByte(peer, c.answer));
        peer.Close();
        connecting.join();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(client.localClientId, c.clientId);
        if (c.result == 0) {
            EXPECT_EQ(levelCount, 7);
            EXPECT_EQ(maxScore, 5);
            EXPECT_EQ(client.gameType, 2);
            // Two junk bytes and the message with the wrong trailer make 3 drops.
            EXPECT_EQ(client.DroppedMessages(), 3u);
        }
    }
}

// A server with one raw connection in slot 1.
struct RawClient {
    Network server;
    NetSocket raw;

    // Connects, then reads the 10-byte id answer, so that a test starts with nothing left to read.
    // The wait ends on any non-zero result of AcceptClients, and the check then insists on 1.
    RawClient()
    {
        InitServer(server);
        raw = RawConnect(server);
        int accepted = 0;
        WaitUntil([&] { return (accepted = server.AcceptClients(1, 0, 1)) != 0; });
        EXPECT_EQ(accepted, 1);
        // The answer to the connection.
        unsigned char answer[10];
        size_t got = 0;
        WaitUntil([&] {
            const int n = raw.Read(answer + got, sizeof(answer) - got);
            if (n > 0)
                got += static_cast<size_t>(n);
            return got == sizeof(answer);
        });
        EXPECT_TRUE(NetMessageIsWhole(answer, got));
    }
};

TEST(Network, ServerAssemblesMessagesAcrossPartialReadsAndDropsMalformedOnes)
{
    ScopedLog log;
    RawClient net;
    unsigned char buffer[kNetMaxMessageSize];

    NetPackSound badTrailer;
    badTrailer.trailer = 8;
    Bytes stream = {0, 99}; // no such ids
    const Bytes bad = Wire(badTrailer);
    stream.insert(stream.end(), bad.begin(), bad.end());
    ASSERT_TRUE(WriteAll(net.raw, stream));

    NetPackUserInput input;
    input.ticks = 33;
    const Bytes good = Wire(input);
    // All but the last byte are sent singly, and the server must report no message after each: 36
    // bytes are held until the trailer arrives.
    for (size_t i = 0; i + 1 < good.size(); ++i) {
        ASSERT_TRUE(WriteAll(net.raw, Bytes{good[i]}));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(net.server.ReceiveFromClient(1, buffer), 0) << "after byte " << i;
    }
    ASSERT_TRUE(WriteAll(net.raw, Bytes{good.back()}));
    int got = 0;
    ASSERT_TRUE(WaitUntil([&] { return (got = net.server.ReceiveFromClient(1, buffer)) > 0; }));
    EXPECT_EQ(got, 36);
    EXPECT_EQ(Bytes(buffer, buffer + 37), good);
    // Ids 0 and 99 count one each, and the sound record with trailer 8 counts once as a whole, not
    // per byte.
    EXPECT_EQ(net.server.DroppedMessages(), 3u);
    EXPECT_EQ(net.server.receivedCount[NETMSG_SOUND], 0u);
    EXPECT_EQ(net.server.receivedCount[NETMSG_USERINPUT], 1u);
    EXPECT_TRUE(log.Has("Network: dropped "));
    EXPECT_NE(net.server.clientLastHeard[1], 0u);
}

TEST(Network, CutOffMessageIsNeverDeliveredAndTheSlotIsFreed)
{
    RawClient net;
    const Bytes create = Wire(NetPackCreate());
    // 60 bytes are only the start of a create record, so the close arrives with a message half
    // read.
    ASSERT_TRUE(WriteAll(net.raw, Bytes(create.begin(), create.begin() + 60)));
    net.raw.Close();
    unsigned char buffer[kNetMaxMessageSize];
    int delivered = 0;
    EXPECT_TRUE(WaitUntil([&] {
        delivered += net.server.ReceiveFromClient(1, buffer) > 0;
        return net.server.clientLastHeard[1] == 0;
    }));
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(net.server.receivedCount[NETMSG_CREATEOBJECT], 0u);
}

TEST(Network, FloodIsReadInBoundedBatchesPerFrame)
{
    RawClient net;
    constexpr int kFlood = 700;
    Bytes flood;
    for (int i = 0; i < kFlood; ++i) {
        NetPackLeave leave;
        // The client id serves as a running number, so lost or reordered messages show up in the
        // read loop.
        leave.clientId = static_cast<int16_t>(i);
        const Bytes one = Wire(leave);
        flood.insert(flood.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(WriteAll(net.raw, flood));

    unsigned char buffer[kNetMaxMessageSize];
    int total = 0;
    int frames = 0;
    int largestBatch = 0;
    EXPECT_TRUE(WaitUntil([&] {
        // One call of this lambda stands for a frame: it reads until ReceiveFromClient returns 0,
        // which has to happen at the batch limit even if more messages are waiting.
        int batch = 0;
        while (net.server.ReceiveFromClient(1, buffer) > 0) {
            EXPECT_EQ(NetRecordFrom<NetPackLeave>(buffer).clientId.Get(), total + batch);
            if (++batch > kFlood)
                break; // the read loop would not have ended
        }
        total += batch;
        largestBatch = std::max(largestBatch, batch);
        ++frames;
        return total == kFlood;
    }));
    EXPECT_EQ(total, kFlood);
    EXPECT_LE(largestBatch, Network::kServerReadsPerFrame);
    // Follows from the batch limit: 700 messages at no more than kServerReadsPerFrame per frame
    // need at least this many frames.
    EXPECT_GE(frames, kFlood / Network::kServerReadsPerFrame);
}

TEST(Network, SilentClientIsTimedOutAndDisconnected)
{
    ScopedLog log;
    RawClient net;
    // Shortened after the client has joined; the sleep then outlasts it by 150 ms without a byte
    // sent.
    net.server.timeout = 0.2f;
    unsigned char buffer[kNetMaxMessageSize];
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    // The time-out is acted on inside this call: it has no message to return, gives 0 and frees
    // the slot.
    EXPECT_EQ(net.server.ReceiveFromClient(1, buffer), 0);
    EXPECT_EQ(net.server.clientLastHeard[1], 0u);
    EXPECT_TRUE(WaitForClose(net.raw));
    EXPECT_TRUE(log.Has("client 1 timed out"));
    // Nothing is sent to a free slot.
    NetPackRunGame run;
    EXPECT_FALSE(net.server.SendToClient(1, NetRecordBytes(run)));
}

TEST(Network, PeerThatDoesNotReadIsDroppedWhenItsQueuePassesTheBound)
{
    ScopedLog log;
    Network server;
    // Set before the server accepts anyone, so the new client's queue gets this limit of 32 KiB.
    server.sendQueueLimit = 32 * 1024;
    InitServer(server);
    NetSocket raw = RawConnect(server);
    ASSERT_TRUE(WaitUntil([&] { return server.AcceptClients(1, 0, 1) == 1; }));

    NetPackCreate create;
    int taken = 0;
    bool refused = false;
    for (int i = 0; i < 400000 && !refused; ++i) {
        if (server.SendToClient(1, NetRecordBytes(create)))
            ++taken;
        else
            refused = true;
    }
    ASSERT_TRUE(refused);
    // The bound counts what the kernel holds too: a peer that reads nothing
    // is cut near the bound, not once the kernel's buffers are full as well.
    EXPECT_LT(static_cast<size_t>(taken) * sizeof(NetPackCreate), 2 * server.sendQueueLimit);
    // The refused send also drops the client, so its slot is free right away, and the refused
    // message is not counted as sent.
    EXPECT_EQ(server.clientLastHeard[1], 0u);
    EXPECT_EQ(server.sentCount[NETMSG_CREATEOBJECT], static_cast<uint32_t>(taken));
    EXPECT_TRUE(log.Has("client 1 dropped"));

    // What the peer did get is whole messages only (after its client id),
    // then the end.
    NetFrameReader reader;
    unsigned char message[kNetMaxMessageSize];
    int wholeMessages = 0;
    bool ended = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            size_t room = 0;
            unsigned char* space = reader.FreeSpace(room);
            const int got = raw.Read(space, room);
            if (got > 0)
                reader.Commit(static_cast<size_t>(got));
            else if (got != NET_WOULD_BLOCK)
                ended = true;
            // Taking out whole messages after each read makes room again for FreeSpace and leaves
            // a partial one for the next round.
            while (reader.Next(message) > 0)
                wholeMessages += message[0] == NETMSG_CREATEOBJECT ? 1 : 0;
            return ended;
        },
        20.0));
    EXPECT_EQ(reader.Dropped(), 0u);
    EXPECT_GT(wholeMessages, 0);
    // Messages still queued when the client was dropped may never arrive, so fewer than taken is
    // allowed.
    EXPECT_LE(wholeMessages, taken);
}

// A connected pair of peers on loopback; `sender` queues without writing
// (batching), so its queue holds exactly what was accepted.
struct PeerPair {
    NetPeer sender;
    NetSocket receiver;

    // The host 0x7F000001 is 127.0.0.1. Batching is switched on before a test sends anything, or
    // bytes would leave the queue and Queued() would no longer add up.
    PeerPair()
    {
        NetSocket listener = NetSocket::Listen(0);
        NetSocket out = NetSocket::OpenStream();
        NetAddress to;
        to.host = 0x7F000001;
        to.port = listener.LocalAddress().port;
        out.Connect(to);
        WaitUntil([&] { return (receiver = listener.Accept()).IsOpen(); });
        sender = NetPeer(std::move(out));
        sender.SetBatching(true);
    }
};

// Whole messages of 36 bytes are taken while they fit under the limit, a
// message that ends exactly at it too; the queue never passes it, and once
// a message was refused the peer takes no more.
TEST(NetPeer, SendQueueNeverPassesItsLimit)
{
    NetPackUpdate update;
    // An update is 36 bytes: 143 holds three (108) since a fourth would need 144, 144 holds
    // exactly four, and 35 holds none.
    const struct {
        size_t limit;
        size_t taken;
    } cases[] = {{143, 3}, {144, 4}, {35, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        PeerPair pair;
        ASSERT_TRUE(pair.receiver.IsOpen());
        pair.sender.sendLimit = c.limit;
        size_t taken = 0;
        // Ten tries are enough: 360 bytes exceed each limit, so the loop should end on a refusal.
        for (int i = 0; i < 10 && pair.sender.Send(NetRecordBytes(update), sizeof(update)); ++i) {
            ++taken;
            EXPECT_LE(pair.sender.Queued(), c.limit);
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(pair.sender.Queued(), c.taken * sizeof(update));
        EXPECT_TRUE(pair.sender.IsOverflowed());
        // The peer has lost a message: a later one, even one that fits,
        // would arrive after a hole in the stream.
        NetPackRunGame run;
        EXPECT_FALSE(pair.sender.Send(NetRecordBytes(run), sizeof(run)));
        EXPECT_EQ(pair.sender.Queued(), c.taken * sizeof(update));
    }
}

TEST(Network, ClientNoticesWhenTheServerGoes)
{
    ScopedLog log;
    Connected net;
    ASSERT_EQ(net.result, 0);
    EXPECT_FALSE(net.client.ServerLost());
    net.server.Close();
    unsigned char buffer[kNetMaxMessageSize];
    EXPECT_TRUE(WaitUntil([&] {
        // The client learns of the loss by reading, so ServerLost would stay false without this
        // call.
        net.client.ReceiveFromServer(buffer);
        return net.client.ServerLost();
    }));
    EXPECT_TRUE(log.Has("Lost connection to server\n"));
}

} // namespace
