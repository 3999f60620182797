/*
 * Carries game messages over TCP between one server and its numbered clients, and lets clients
 * find the server through UDP announcements. Init picks the role and opens the sockets. A server
 * then calls AcceptClients regularly to take connections and hand out slot ids, while a client
 * names its target with SetServer and blocks in Connect until it has an id or gives up. Both roles
 * read through the budgeted Receive and send through SendTo, which keep the traffic counts. A slot
 * is in use while its clientLastHeard entry is non-zero, and accepting, receiving, dropping and
 * broadcasting all go by that mark.
 */
#include <Game/Net/Network.h>
#include <Game/Core/Config.h>
#include <Utils/Log.h>
#include <Utils/LuaInc.h>
#include <Utils/LuaReg.h>
#include <Utils/TimeSystem.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

Network* netSys = nullptr;

namespace {

// Connections taken per AcceptClients call, so that a storm of connection
// attempts cannot hold up a frame.
constexpr int kAcceptsPerCall = 64;
// Datagrams looked at per poll of the announcement socket.
constexpr int kDatagramsPerPoll = 64;
// Also bounds how long a searching client waits to hear a running server, so it has to stay well
// below the connect timeout.
constexpr uint32_t kAnnounceIntervalMs = 1000;
constexpr uint32_t kDropLogIntervalMs = 1000;

// Elapsed ticks from `then` to `now`, across a wrap of the counter.
uint32_t Elapsed(uint32_t now, uint32_t then)
{
    // Unsigned subtraction already handles the wrap; the extra 1 leaves out the value 0, which
    // Now() never returns. From 0xFFFFFFFE to 3 the plain difference is 5 and the result 4.
    return now >= then ? now - then : now - then - 1u;
}

uint32_t MsToTicks(uint32_t ms)
{
    // The product is formed in 64 bits because ms times the tick rate can exceed 32 bits. The
    // division rounds down, so a very short time can become 0 ticks.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) * TimeSystem::TicksPerSecond() / 1000u);
}

void PauseBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool IsClientId(int client)
{
    // Valid ids start at 1: 0 is the server's own localClientId, and in an id answer it means that
    // the server is full. Methods taking an id from outside check it here before using it as an
    // array index.
    return client >= 1 && client <= kNetMaxClients;
}

// The announcement carries the name cut to its field; compare it that way.
bool GameNameMatches(const NetPackGameName& announcement, const Str& wanted)
{
    const int length = NetNameLength(announcement.name, NetPackGameName::kNameField);
    if (length >= NetPackGameName::kNameField)
        return false; // not terminated within its field
    // With a field of 16 bytes, a wanted name of 20 characters is compared by its first 15, which
    // is all that fits beside the terminator. Without the cut a long name would never match.
    int wantedLength = wanted.Length();
    if (wantedLength > NetPackGameName::kNameField - 1)
        wantedLength = NetPackGameName::kNameField - 1;
    return length == wantedLength &&
           std::memcmp(announcement.name, wanted.data(), static_cast<size_t>(length)) == 0;
}

constexpr const char* kTrafficHeader = "\nTotal packets transfer (sent/receive):\n";

void FormatTrafficLine(char* line, size_t size, int id, uint32_t sent, uint32_t received)
{
    // The size is fixed by the id, so byte totals follow from the counts: 3 sent and 2 received of
    // an 8-byte message print as (3/2) * 8 = (24/16).
    const unsigned bytes = static_cast<unsigned>(NetMessageSize(id));
    std::snprintf(line, size, "%s : (%u/%u) * %u = (%u/%u)\n", NetMessageName(id), sent, received, bytes,
                  sent * bytes, received * bytes);
}

} // namespace

Network::Network() = default;

Network::~Network()
{
    Close();
}

// Gives the time in ticks, never 0, since 0 in clientLastHeard marks a free slot. A client heard
// at tick 0 would otherwise look disconnected, so that tick is reported as 1.
uint32_t Network::Now() const
{
    uint32_t now;
    if (TimeSystem* timer = TimeSystem::instance.get()) {
        now = timer->ticks;
    } else {
        using namespace std::chrono;
        now = static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    return now != 0 ? now : 1u;
}

bool Network::TimedOut(uint32_t since) const
{
    // The comparison is in seconds and strict: a silence of exactly `timeout` seconds is still
    // accepted.
    const double seconds = static_cast<double>(Elapsed(Now(), since)) / TimeSystem::TicksPerSecond();
    return seconds > static_cast<double>(timeout);
}

void Network::ReadBroadcastSetting()
{
    lua_State* L = GetLuaState();
    if (L == nullptr)
        return;
    LuaStackBlock block(L);
    // Only a real string replaces the address; a missing key or a value of another type leaves the
    // current one in place.
    if (CfgPushValue(L, "net_broadcast") == LUA_TSTRING)
        broadcastAddress = lua_tostring(L, -1);
}

void Network::ReadSendQueueSetting()
{
    // The current limit stays when the key is absent. Peers copy the limit when they are created,
    // so a change reaches only connections made afterwards.
    if (CfgHasKey("net_send_queue"))
        sendQueueLimit = static_cast<size_t>(CfgGetInt("net_send_queue", static_cast<int>(sendQueueLimit)));
}

// Starts a game as server or client and returns 0, or -1 when the TCP socket fails. A failed UDP
// socket is not fatal in either role: a server merely goes unannounced, and a client can still
// connect by address.
int Network::Init(bool asServer)
{
    // Runs before anything is reset, so that a second Init first flushes and closes what the
    // previous game left open.
    Close();
    isServer = asServer;
    for (uint32_t& heard : clientLastHeard)
        heard = 0;
    for (uint32_t& at : clientConnectedAt)
        at = 0;
    for (int& left : readsLeft)
        left = kServerReadsPerFrame;
    serverReadsLeft = kClientReadsPerFrame;
    serverLastHeard = 0;
    serverLostLogged = false;
    announcedOnce = false;
    // Must come before any peer is made, because each one is given sendQueueLimit at creation.
    ReadSendQueueSetting();

    if (asServer) {
        lanSocket = NetSocket::OpenDatagram(lanPort, true);
        if (!lanSocket.IsOpen())
            LogPrint("Network::Init(): could not open UDP port %u; the game is not announced\n", lanPort);
        gameSocket = NetSocket::Listen(gamePort);
        if (!gameSocket.IsOpen()) {
            LogPrint("Network::Init(): could not listen on TCP port %u\n", gamePort);
            Close();
            return -1;
        }
        // Port 0 asks for any free port; keep the one given so it can be told.
        gamePort = gameSocket.LocalAddress().port;
        // The real port has to be known before the broadcast address is parsed below, since
        // lanPort is the port handed to that parsing and to every announcement target.
        if (lanSocket.IsOpen())
            lanPort = lanSocket.LocalAddress().port;
        ReadBroadcastSetting();
        if (!NetAddress::FromString(broadcastAddress.data(), lanPort, broadcastTo)) {
            LogPrint("Network::Init(): bad broadcast address '%s', using 255.255.255.255\n",
                     broadcastAddress.data());
            // All bits set is the limited broadcast address, which needs no knowledge of the local
            // subnet.
            broadcastTo.host = 0xFFFFFFFFu;
            broadcastTo.port = lanPort;
        }
        // The server takes id 0 for itself, outside the range given to clients.
        localClientId = 0;
        NetAddress own;
        own.host = NetLocalHost();
        own.port = gamePort;
        serverAddress = own.ToString();
        LogPrint("Server address is %s\n", serverAddress.data());
        return 0;
    }

    // A client that connects by address needs no announcement socket.
    lanSocket = NetSocket::OpenDatagram(lanPort, false);
    if (lanSocket.IsOpen())
        lanPort = lanSocket.LocalAddress().port;
    else if (lanSearch)
        LogPrint("Network::Init(): could not open UDP port %u\n", lanPort);
    server = NetPeer(NetSocket::OpenStream());
    server.sendLimit = sendQueueLimit;
    // A negative id means not yet accepted. WaitForClientId loops while it is negative, and
    // ServerLost reports nothing until it is set.
    localClientId = -1;
    if (!server.IsOpen()) {
        LogPrint("Network::Init(): could not open a TCP socket\n");
        Close();
        return -1;
    }
    return 0;
}

// Chooses how Connect finds the server: the word "lan" in any letter case turns on the search for
// a game called `name`, and anything else is taken as an address, for which `name` is ignored. On
// a server the same lanSearch flag decides whether AcceptClients announces the game.
void Network::SetServer(const char* address, const char* name)
{
    std::string text = address != nullptr ? address : "";
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "lan") {
        lanSearch = true;
        gameName = name;
        return;
    }
    lanSearch = false;
    // A port written in the address wins; otherwise the game port is added. With gamePort 5000,
    // "HostA" becomes "hosta:5000", while "hosta:6000" keeps its port.
    if (text.find(':') == std::string::npos)
        text += ":" + std::to_string(gamePort);
    serverAddress = text.c_str();
}

// ---------------------------------------------------------------------------
// Server

int Network::AcceptClients(int mode, int levelCount, int maxScore)
{
    gameType = static_cast<uint16_t>(mode);
    FlushSends();
    // Broken connections are dropped before new ones are taken, so a slot freed here can be given
    // out in this same call.
    for (int client = 1; client <= kNetMaxClients; ++client)
        DropIfBroken(client);
    AcceptPending(mode, levelCount, maxScore);
    if (lanSearch)
        Announce();
    while (!newClients.empty()) {
        const int client = newClients.front();
        newClients.pop_front();
        // A client can be lost between being queued and being reported; its entry is then 0 and
        // the id is passed over.
        if (clientLastHeard[client] != 0)
            return client;
    }
    return 0;
}

void Network::AcceptPending(int mode, int levelCount, int maxScore)
{
    // Takes waiting connections until none is left or the limit is reached. Each gets the lowest
    // free slot and an answer carrying that id together with the game's settings.
    for (int i = 0; i < kAcceptsPerCall; ++i) {
        NetSocket connection = gameSocket.Accept();
        if (!connection.IsOpen())
            return;
        NetPackIdFromServer answer;
        answer.gameType = static_cast<uint16_t>(mode);
        answer.levelCount = static_cast<uint16_t>(levelCount);
        answer.maxScore = static_cast<uint16_t>(maxScore);

        int slot = 0;
        for (int client = 1; client <= kNetMaxClients && slot == 0; ++client)
            if (clientLastHeard[client] == 0 && !clientSockets[client].IsOpen())
                slot = client;
        if (slot == 0) {
            // No slot id is put in this answer, and the client reads id 0 as a full server. The
            // flush comes at once because the peer is destroyed at the end of this pass.
            NetPeer refused{std::move(connection)};
            if (SendTo(refused, NetRecordBytes(answer), sizeof(answer)))
                refused.Flush();
            LogPrint("Client not connected - server is full\n");
            continue; // `refused` closes the connection
        }
        clientSockets[slot] = NetPeer(std::move(connection));
        clientSockets[slot].sendLimit = sendQueueLimit;
        // Marks the slot as taken and also starts its timeout, so a client that connects and never
        // sends anything is dropped in the end.
        clientLastHeard[slot] = Now();
        clientConnectedAt[slot] = clientLastHeard[slot];
        readsLeft[slot] = kServerReadsPerFrame;
        answer.clientId = static_cast<uint16_t>(slot);
        SendToClient(slot, NetRecordBytes(answer));
        // The id is queued even if the send failed. If that failure freed the slot, AcceptClients
        // skips the id.
        newClients.push_back(slot);
    }
}

void Network::Announce()
{
    const uint32_t now = Now();
    // announcedOnce lets the first announcement out immediately, as lastAnnounce holds no usable
    // time until then.
    if (announcedOnce && Elapsed(now, lastAnnounce) < MsToTicks(kAnnounceIntervalMs))
        return;
    announcedOnce = true;
    // The time is noted before sending, so failed sends also wait out the interval instead of
    // being retried on each call.
    lastAnnounce = now;
    NetPackGameName announcement;
    NetCopyName(announcement.name, NetPackGameName::kNameField, gameName.data());
    announcement.gameType = gameType;
    for (const NetAddress& to : AnnounceTargets()) {
        // Each target counts as a message of its own, so one round to three addresses adds 3 to
        // the count.
        if (lanSocket.SendTo(to, &announcement, sizeof(announcement))) {
            ++sentCount[NETMSG_GAMENAME];
            bytesSent += sizeof(announcement);
        }
    }
}

std::vector<NetAddress> Network::AnnounceTargets() const
{
    std::vector<NetAddress> targets;
    if ((broadcastTo.host >> 24) != 127)
        for (const uint32_t host : NetBroadcastHosts(NetInterfaceAddresses()))
            targets.push_back(NetAddress{host, lanPort});
    // The configured address is added unless an interface already supplied it, so no target gets
    // the same announcement twice and the list is never empty.
    if (std::find(targets.begin(), targets.end(), broadcastTo) == targets.end())
        targets.push_back(broadcastTo);
    return targets;
}

void Network::FreeClient(int client)
{
    // Ids out of range are ignored, and freeing a slot that is already free changes nothing.
    if (!IsClientId(client))
        return;
    clientLastHeard[client] = 0;
    clientConnectedAt[client] = 0;
    clientSockets[client].Close();
}

// Closes the connection of a slot that was freed, and frees the slot of a
// connection that ended.
void Network::DropIfBroken(int client)
{
    NetPeer& peer = clientSockets[client];
    if (!peer.IsOpen())
        return;
    if (clientLastHeard[client] == 0) {
        peer.Close();
        return;
    }
    // An overflowed peer goes at once, because part of its message stream was not taken and cannot
    // be made up.
    if (peer.IsOverflowed()) {
        LogPrint("Network: client %d dropped, more than %u bytes waited to be sent\n", client,
                 static_cast<unsigned>(peer.sendLimit));
        FreeClient(client);
    } else if (peer.IsGone() && peer.Reader().Buffered() == 0) {
        LogPrint("Network: client %d closed the connection\n", client);
        FreeClient(client);
    }
}

// Gives the next message from a client, or 0 when this round of reading is over. The result is one
// less than the message size because the closing copy of the id is not counted: an 8-byte message
// returns 7. `buffer` must have room for the largest message, as no size is passed along.
int Network::ReceiveFromClient(int client, unsigned char* buffer)
{
    if (!isServer || !IsClientId(client) || buffer == nullptr)
        return 0;
    NetPeer& peer = clientSockets[client];
    // Checked before reading, so a client silent for too long is dropped even if data has just
    // arrived.
    if (clientLastHeard[client] != 0 && TimedOut(clientLastHeard[client])) {
        LogPrint("Network: client %d timed out\n", client);
        FreeClient(client);
        return 0;
    }
    if (clientLastHeard[client] == 0 || !peer.IsOpen()) {
        peer.Close();
        return 0;
    }
    peer.Flush();
    char from[16];
    std::snprintf(from, sizeof(from), "client %d", client);
    const int size = Receive(peer, readsLeft[client], kServerReadsPerFrame, buffer, from);
    if (size > 0) {
        // Any whole message counts as a sign of life, whatever its type.
        clientLastHeard[client] = Now();
        return size - 1;
    }
    if (peer.IsGone()) {
        // What is still buffered can never become a whole message.
        peer.Reader().Clear();
        DropIfBroken(client);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Client

int Network::Connect(int& levelCount, int& maxScore)
{
    if (isServer)
        return 2;
    // Now() only reads the tick count kept by the timer, so it is refreshed before the first start
    // time is taken from it.
    if (TimeSystem* timer = TimeSystem::instance.get())
        timer->Update();
    if (lanSearch) {
        // On success the search has filled serverAddress, and the code below treats it like an
        // address given by hand.
        const int found = SearchLan();
        if (found != 0)
            return found;
    }
    NetAddress address;
    if (!NetAddress::FromString(serverAddress.data(), gamePort, address)) {
        LogPrint("Network::Connect(): '%s' is not a server address\n", serverAddress.data());
        return 2;
    }
    // The socket may have been closed since Init, so a fresh one is opened when needed and given
    // the send limit again.
    if (!server.IsOpen()) {
        server = NetPeer(NetSocket::OpenStream());
        server.sendLimit = sendQueueLimit;
    }
    if (!server.Socket().Connect(address)) {
        LogPrint("Network::Connect(): could not connect to %s\n", serverAddress.data());
        return 2;
    }
    return WaitForClientId(levelCount, maxScore);
}

bool Network::KeepWaiting()
{
    // Without a pump the wait always goes on; with one, a false result ends it, and Connect then
    // returns 2.
    return !waitPump || waitPump();
}

int Network::SearchLan()
{
    // A client that was not set up by Init still needs its announcement
    // socket to hear the server.
    if (!lanSocket.IsOpen())
        lanSocket = NetSocket::OpenDatagram(lanPort, false);
    if (!lanSocket.IsOpen()) {
        LogPrint("Network::Connect(): could not open UDP port %u to search the local network\n", lanPort);
        return 2;
    }
    const uint32_t start = Now();
    for (;;) {
        // The cap returns control to the timeout and pump checks below even when datagrams keep
        // pouring in.
        for (int i = 0; i < kDatagramsPerPoll; ++i) {
            NetPackGameName announcement;
            NetAddress from;
            const int got = lanSocket.ReceiveFrom(&announcement, sizeof(announcement), &from);
            if (got <= 0)
                break;
            // The size is checked first, so the fields of a short datagram are never judged.
            // Anything else arriving on this port is skipped and the search goes on.
            if (got != static_cast<int>(sizeof(announcement)) || announcement.id != NETMSG_GAMENAME ||
                announcement.trailer != NETMSG_GAMENAME || !GameNameMatches(announcement, gameName))
                continue;
            ++receivedCount[NETMSG_GAMENAME];
            bytesReceived += sizeof(announcement);
            // The server as this machine reaches it: the announcement's
            // source. The record has no room for the game port, so the
            // client's own game port setting names it.
            NetAddress host = from;
            host.port = gamePort;
            serverAddress = host.ToString();
            gameType = announcement.gameType;
            return 0;
        }
        // This loop blocks its caller, so it updates the timer itself; with a tick count that
        // stood still, TimedOut would never become true.
        if (TimeSystem* timer = TimeSystem::instance.get())
            timer->Update();
        if (TimedOut(start) || !KeepWaiting())
            return 2;
        PauseBriefly();
    }
}

// Polls until the server's first whole message decides the outcome. If localClientId is already
// set, the loop is skipped and 0 is returned with the outputs untouched; Init puts it back to -1.
int Network::WaitForClientId(int& levelCount, int& maxScore)
{
    const uint32_t start = Now();
    unsigned char message[kNetMaxMessageSize];
    while (localClientId < 0) {
        const int size = server.Receive(message);
        if (const uint32_t dropped = server.Reader().TakeDropped())
            NoteDropped(dropped, "the server");
        if (size > 0) {
            ++receivedCount[message[0]];
            bytesReceived += static_cast<uint32_t>(size);
            // The id answer has to be the first message; any other is taken as a refusal.
            if (message[0] != NETMSG_IDFROMSERVER) {
                LogPrint("Could not connect - server is full\n");
                return 1;
            }
            const NetPackIdFromServer answer = NetRecordFrom<NetPackIdFromServer>(message);
            const int id = answer.clientId.Get();
            if (id == 0) {
                LogPrint("Could not connect - server is full\n");
                return 1;
            }
            // The id comes from the network, so its range is checked before it is stored.
            if (!IsClientId(id)) {
                LogPrint("Network::Connect(): the server gave the bad client id %d\n", id);
                return 1;
            }
            localClientId = static_cast<int16_t>(id);
            gameType = answer.gameType;
            levelCount = answer.levelCount;
            maxScore = answer.maxScore;
            // Starts the silence timer that ServerLost uses from now on.
            serverLastHeard = Now();
            LogPrint("Connected to server, client id=%d\n", id);
            return 0;
        }
        // Tested only after reading, because a full server sends its refusal and closes
        // immediately; the other order could report a failed connection in place of a full server.
        if (server.IsGone()) {
            LogPrint("Network::Connect(): the connection to %s failed\n", serverAddress.data());
            return 2;
        }
        if (TimeSystem* timer = TimeSystem::instance.get())
            timer->Update();
        if (TimedOut(start) || !KeepWaiting())
            return 2;
        PauseBriefly();
    }
    return 0;
}

// The client's counterpart of ReceiveFromClient, with the same return value: the size without its
// last byte, or 0. It never closes the connection; the caller learns of a loss from ServerLost.
int Network::ReceiveFromServer(unsigned char* buffer)
{
    if (isServer || buffer == nullptr || !server.IsOpen())
        return 0;
    server.Flush();
    const int size = Receive(server, serverReadsLeft, kClientReadsPerFrame, buffer, "the server");
    if (size > 0) {
        serverLastHeard = Now();
        return size - 1;
    }
    if (server.IsGone())
        server.Reader().Clear(); // a cut-off message can never be completed
    return 0;
}

bool Network::ServerLost()
{
    if (isServer || localClientId < 0)
        return false;
    // A connection that has ended is not reported while received bytes are still buffered, unless
    // it overflowed or timed out. The result is worked out anew on each call; only the log line is
    // limited to one.
    const bool ended = !server.IsOpen() || server.IsOverflowed() ||
                       (server.IsGone() && server.Reader().Buffered() == 0) || TimedOut(serverLastHeard);
    if (ended && !serverLostLogged) {
        serverLostLogged = true;
        LogPrint("Lost connection to server\n");
    }
    return ended;
}

// ---------------------------------------------------------------------------
// Both sides

int Network::Receive(NetPeer& peer, int& left, int readsPerFrame, unsigned char* buffer, const char* from)
{
    if (left <= 0) {
        left = readsPerFrame;
        return 0;
    }
    const int size = peer.Receive(buffer);
    // Taken before the size is looked at, since malformed input can be discarded without any good
    // message following it.
    if (const uint32_t dropped = peer.Reader().TakeDropped())
        NoteDropped(dropped, from);
    if (size == 0) {
        left = readsPerFrame;
        return 0;
    }
    --left;
    ++receivedCount[buffer[0]];
    bytesReceived += static_cast<uint32_t>(size);
    return size;
}

// Counts one message that was turned down for the reason `why`; a null `from` is logged as "a
// peer".
void Network::NoteRefused(const char* from, const char* why)
{
    NoteDropped(1, from != nullptr ? from : "a peer", why);
}

void Network::NoteDropped(uint32_t count, const char* from, const char* why)
{
    droppedMessages += count;
    droppedSinceLog += count;
    const uint32_t now = Now();
    // Counts go on adding up while the log is silent. If 3 drops are logged, then 2 and 4 follow
    // within the interval, the next single drop after it logs 7.
    if (droppedLogged && Elapsed(now, lastDropLog) < MsToTicks(kDropLogIntervalMs))
        return;
    if (why != nullptr)
        LogPrint("Network: dropped %u malformed message(s) from %s (last: %s)\n", droppedSinceLog, from, why);
    else
        LogPrint("Network: dropped %u malformed message(s) from %s\n", droppedSinceLog, from);
    droppedLogged = true;
    lastDropLog = now;
    droppedSinceLog = 0;
}

bool Network::SendTo(NetPeer& peer, unsigned char* message, int size)
{
    if (!peer.Send(message, static_cast<size_t>(size)))
        return false;
    // Counted once the peer has taken the message, which may still be waiting in its queue.
    ++sentCount[message[0]];
    bytesSent += static_cast<uint32_t>(size);
    return true;
}

// Sends the message whose id is in its first byte; that id also gives the size. The buffer must be
// writable and at least that long, because its last byte is overwritten.
bool Network::SendToClient(int client, unsigned char* message)
{
    if (!isServer || !IsClientId(client) || message == nullptr)
        return false;
    const int size = NetMessageSize(message[0]);
    NetPeer& peer = clientSockets[client];
    if (size == 0 || !peer.IsOpen())
        return false;
    // The last byte repeats the id as a trailer: for a size of 8, message[7] gets the value of
    // message[0].
    message[size - 1] = message[0];
    const bool taken = SendTo(peer, message, size);
    // A refused send may mean that the queue overflowed or the peer is gone, and the slot is then
    // freed at once.
    if (!taken)
        DropIfBroken(client);
    return taken;
}

bool Network::SendToAll(unsigned char* message)
{
    if (message == nullptr || NetMessageSize(message[0]) == 0)
        return false;
    bool allTaken = true;
    for (int client = 1; client <= kNetMaxClients; ++client)
        if (clientLastHeard[client] != 0 && clientSockets[client].IsOpen())
            allTaken = SendToClient(client, message) && allTaken;
    return allTaken;
}

bool Network::SendToServer(unsigned char* message)
{
    if (isServer || message == nullptr)
        return false;
    const int size = NetMessageSize(message[0]);
    if (size == 0 || !server.IsOpen())
        return false;
    message[size - 1] = message[0];
    const bool taken = SendTo(server, message, size);
    // The socket is left open here; ServerLost sees the overflow and reports the loss to the game.
    if (!taken && server.IsOverflowed() && !serverLostLogged)
        LogPrint("Network: connection to the server dropped, more than %u bytes waited to be sent\n",
                 static_cast<unsigned>(server.sendLimit));
    return taken;
}

void Network::FlushSends()
{
    for (NetPeer& peer : clientSockets)
        if (peer.IsOpen())
            peer.Flush();
    if (server.IsOpen())
        server.Flush();
}

// Between this and EndSendBatch the client peers are in batching mode. The two calls must be
// paired, since nothing else here switches the mode off.
void Network::BeginSendBatch()
{
    for (NetPeer& peer : clientSockets)
        peer.SetBatching(true);
}

void Network::EndSendBatch()
{
    for (NetPeer& peer : clientSockets)
        peer.SetBatching(false);
    // Flushes after the mode is off on all peers, so what was gathered goes out now instead of at
    // the next regular flush.
    FlushSends();
}

void Network::GetTraffic(unsigned int& sent, unsigned int& received)
{
    sent = bytesSent;
    received = bytesReceived;
}

// Ends the current game and can be called repeatedly: Init, its failure paths and the destructor
// all use it. droppedMessages itself keeps growing, and the difference from droppedAtClose gives
// the figure for this game.
void Network::Close()
{
    if (droppedMessages != droppedAtClose)
        LogPrint("Network: %u malformed message(s) dropped in this game\n", droppedMessages - droppedAtClose);
    droppedAtClose = droppedMessages;
    droppedSinceLog = 0;
    // Has to precede the closing of the sockets, or messages still queued would have no chance to
    // leave.
    FlushSends();
    lanSocket.Close();
    gameSocket.Close();
    for (NetPeer& peer : clientSockets)
        peer.Close();
    server.Close();
    newClients.clear();
    for (uint32_t& heard : clientLastHeard)
        heard = 0;
    NetClearStatistics();
}

Str Network::TrafficReport() const
{
    std::string text = kTrafficHeader;
    // Ids run from 1 to kNetMessageIdCount inclusive, so the count arrays need one entry more than
    // that number.
    for (int id = 1; id <= kNetMessageIdCount; ++id) {
        char line[128];
        FormatTrafficLine(line, sizeof(line), id, sentCount[id], receivedCount[id]);
        text += line;
    }
    text += "Malformed messages dropped: " + std::to_string(droppedMessages) + "\n";
    return Str(text.c_str());
}

void Network::LogTraffic() const
{
    // The report is passed as an argument and not as the format, so a percent sign in it would be
    // printed as it is.
    LogPrint("%s", TrafficReport().data());
}
