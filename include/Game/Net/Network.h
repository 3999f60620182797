#pragma once

#include <Game/GameApi.h>
#include <Game/Net/NetMessages.h>
#include <Game/Net/NetPeer.h>
#include <Game/Net/NetSocket.h>
#include <Utils/Str.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class GameObject;

// The network transport: one object, `netSys`. The server (client id 0)
// listens for up to 16 clients (ids 1 to 16) and announces its game on the
// local network; a client finds a server by game name or by address and
// connects. Both sides move fixed-size messages (NetMessages.h) and count
// them per message id.
//
// Construction opens nothing; Init opens the sockets of a role and Close
// closes them again, once per game.
class GAME_API Network {
public:
    static constexpr uint16_t kGamePort = 2345; // TCP game connections
    static constexpr uint16_t kLanPort = 22345; // UDP game announcement
    // Messages handed out per peer before a receive function returns 0 once,
    // so that a `while (Receive...)` loop ends every frame even under a flood.
    static constexpr int kServerReadsPerFrame = 64;
    static constexpr int kClientReadsPerFrame = 4096;

    Network();
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Opens the sockets of the role. Server: the announcement socket
    // (broadcast) and the listening socket; logs "Server address is %s".
    // Client: the announcement socket and an unconnected stream socket.
    // Returns 0, or -1 (logged, everything closed) when a socket cannot be
    // opened.
    int Init(bool server);

    // Server: takes every pending connection. Each one gets the lowest free
    // client id (its slot is reserved at once) and a NETMSG_IDFROMSERVER, or,
    // with no slot free, a refusal (client id 0) and is closed. Announces the
    // game on the local network at most once a second while `lanSearch` is
    // set. Returns the id of a newly accepted client, one per call (several
    // accepted together come out in later calls), or 0.
    int AcceptClients(int gameType, int levelCount, int maxScore);

    // Client: finds the server (by game name on the local network while
    // `lanSearch` is set, else at `serverAddress`) and waits for its client
    // id. 0: connected; 1: refused (server full or a bad answer); 2: timed
    // out or the connection failed. Blocks for at most about twice `timeout`.
    int Connect(int& levelCount, int& maxScore);

    // Read at most one whole, valid message into `buffer` (at least
    // kNetMaxMessageSize bytes). Return the message size − 1, or 0 when none
    // is there. Malformed bytes are dropped and counted.
    int ReceiveFromClient(int client, unsigned char* buffer);
    int ReceiveFromServer(unsigned char* buffer);

    // Write the trailer into the message and send it whole (queued behind
    // earlier messages when the socket is busy). True when the message was
    // taken; false for an unknown id or a peer that is not connected or was
    // dropped.
    bool SendToClient(int client, unsigned char* message);
    bool SendToAll(unsigned char* message);
    bool SendToServer(unsigned char* message);

    // Writes what the send queues hold; called first each frame by the
    // receive functions and the server's AcceptClients.
    void FlushSends();
    // Between these two, sends to clients are queued and then written with
    // one call per client: a send pass of hundreds of records would
    // otherwise cost one system call (and one segment) per record.
    void BeginSendBatch();
    void EndSendBatch();

    // Frees a client's slot and closes its connection.
    void FreeClient(int client);
    // Client: the server closed the connection, the connection failed or was
    // dropped, or nothing came for `timeout` seconds. Logs "Lost connection
    // to server" once when it first finds so.
    bool ServerLost();

    void GetTraffic(unsigned int& sent, unsigned int& received);

    // Closes every socket, clears `players` and the socket statistics.
    void Close();

    // The traffic report of program exit: the header line and one line per
    // message id, as one text.
    Str TrafficReport() const;
    // Writes TrafficReport() to the log.
    void LogTraffic() const;

    // Hands over the settings of a game start: "lan" (any case) searches the
    // local network for `name`; anything else is the server's address, to
    // which ":" and the game port are appended when it names no port.
    void SetServer(const char* address, const char* name);

    // Malformed messages dropped so far (unknown ids, wrong trailers, and
    // whole messages their receiver refused). The traffic report ends with
    // the total, and Close logs how many the game that ends dropped (the
    // once-a-second log may not have shown the last ones).
    uint32_t DroppedMessages() const { return droppedMessages; }
    // Counts a whole message that its receiver refused (a bad index, a
    // number that is not one, a kind the receiver does not take); logged
    // with the drops, at most once a second.
    void NoteRefused(const char* from, const char* why);

    uint32_t sentCount[kNetPeerCount] = {};
    uint32_t receivedCount[kNetPeerCount] = {};
    bool isServer = false;
    // The running game opened the sockets (a game with peers whose network
    // started; single player opens none).
    bool peersOpen = false;
    bool lanSearch = true;
    // Runs while Connect waits for the server (its announcement, the client
    // id): the host keeps its frame going (another host in the process
    // steps, a window is drawn); false gives the connection up.
    std::function<bool()> waitPump;
    float timeout = 20.0f;                        // seconds
    uint32_t clientLastHeard[kNetPeerCount] = {}; // ticks; 0: the slot is free
    // Server: ticks when each client's connection was accepted, so that the
    // match flow can time out a client that connects but never introduces
    // itself.
    uint32_t clientConnectedAt[kNetPeerCount] = {};
    Str gameName;
    Str serverAddress;
    uint16_t gameType = 0;
    int16_t localClientId = -1;
    uint32_t bytesSent = 0;
    uint32_t bytesReceived = 0;

    // Settings a game or a test may change before Init. Port 0 takes any
    // free port; Init then stores the port it got.
    uint16_t gamePort = kGamePort;
    uint16_t lanPort = kLanPort;
    // Where the announcement goes besides the broadcast address of every
    // attached network; Init takes cfg.net_broadcast when set.
    Str broadcastAddress = "255.255.255.255";
    size_t sendQueueLimit = NetPeer::kDefaultSendLimit;

private:
public:
    // Timer ticks of the foundation library's timer (a monotonic clock in
    // milliseconds when there is none), never 0.
    uint32_t Now() const;
    // More than `timeout` seconds have passed since `since` (wrap-aware).
    bool TimedOut(uint32_t since) const;
    // Server: where each announcement goes, each address once: the
    // broadcast address of every interface that is up and has one, then
    // the broadcast setting. A loopback setting (127.x.x.x) announces the
    // game on this machine only, so that a game kept to one machine is not
    // shown on the networks it is attached to.
    std::vector<NetAddress> AnnounceTargets() const;

private:
    void ReadBroadcastSetting();
    // cfg.net_send_queue, when set, bounds the bytes waiting for each peer.
    void ReadSendQueueSetting();
    void AcceptPending(int gameType, int levelCount, int maxScore);
    void Announce();
    int SearchLan();
    bool KeepWaiting();
    int WaitForClientId(int& levelCount, int& maxScore);
    int Receive(NetPeer& peer, int& readsLeft, int readsPerFrame, unsigned char* buffer, const char* from);
    bool SendTo(NetPeer& peer, unsigned char* message, int size);
    void DropIfBroken(int client);
    void NoteDropped(uint32_t count, const char* from, const char* why = nullptr);

    NetSocket gameSocket; // server: listening; client: the connection (in `server`)
    NetSocket lanSocket;
    NetPeer clientSockets[kNetPeerCount]; // server: entry 0 holds none
    NetPeer server;                       // client: the connection to the server
    int readsLeft[kNetPeerCount] = {};
    int serverReadsLeft = kClientReadsPerFrame;
    std::deque<int> newClients;
    NetAddress broadcastTo;
    uint32_t lastAnnounce = 0;
    bool announcedOnce = false;
    uint32_t serverLastHeard = 0;
    bool serverLostLogged = false;
    uint32_t droppedMessages = 0;
    uint32_t droppedSinceLog = 0;
    uint32_t droppedAtClose = 0; // droppedMessages when the last game's total was logged
    uint32_t lastDropLog = 0;
    bool droppedLogged = false;
};

GAME_API extern Network* netSys;
