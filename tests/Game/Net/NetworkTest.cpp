/*
 * Exercises the networking code with no connection opened: the text of the traffic report, the
 * answers an unopened Network gives, the splitting of a server setting into a LAN search or an
 * address with port, and the address and broadcast helpers. Each test builds its own Network or
 * address values, so nothing carries over from one to the next. Message sizes and the default port
 * are written out as literals, so a change to either shows up here as a failed comparison.
 */
#include <Game/Net/Network.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Network, TrafficReportListsEveryMessageWithCountsAndBytes)
{
    Network net;
    net.sentCount[NETMSG_USERINPUT] = 3;
    net.receivedCount[NETMSG_USERINPUT] = 2;
    net.receivedCount[NETMSG_CREATEOBJECT] = 1000;
    const std::string report = net.TrafficReport().data();
    const std::string header = "\nTotal packets transfer (sent/receive):\n";
    // Fatal on a mismatch, because the line count below cuts the header off with substr, which
    // throws when the report is shorter than the header.
    ASSERT_EQ(report.substr(0, header.size()), header);
    // The layout is (sent/received) * message size = (bytes sent/bytes received): 3 * 37 = 111 and
    // 2 * 37 = 74.
    EXPECT_NE(report.find("NETMSG_USERINPUT : (3/2) * 37 = (111/74)\n"), std::string::npos);
    EXPECT_NE(report.find("NETMSG_CREATEOBJECT : (0/1000) * 119 = (0/119000)\n"), std::string::npos);
    EXPECT_NE(report.find("NETMSG_LEAVE / DESTROY : (0/0) * 4 = (0/0)\n"), std::string::npos);
    // One line per id 1 to 16, in id order, then the total of dropped messages.
    size_t lines = 0;
    for (char c : report.substr(header.size()))
        lines += c == '\n';
    EXPECT_EQ(lines, 17u);
    EXPECT_NE(report.find("NETMSG_RUNGAME : (0/0) * 10 = (0/0)\nMalformed messages dropped: 0\n"),
              std::string::npos)
        << report;
    EXPECT_LT(report.find("NETMSG_IDFROMSERVER"), report.find("NETMSG_RUNGAME"));
}

TEST(Network, ConstructionOpensNothingAndUnopenedCallsFailQuietly)
{
    Network net;
    EXPECT_TRUE(net.lanSearch);
    EXPECT_EQ(net.timeout, 20.0f);
    EXPECT_EQ(net.localClientId, -1);
    // Both start at 1, so the zeros below prove that GetTraffic writes its two outputs even when
    // nothing is open.
    unsigned sent = 1, received = 1;
    net.GetTraffic(sent, received);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(received, 0u);

    // The first byte is the message id. A real id is used here so that the failures below come
    // from the missing connection and not from an unknown message.
    unsigned char buffer[kNetMaxMessageSize] = {NETMSG_RUNGAME};
    EXPECT_EQ(net.ReceiveFromServer(buffer), 0);
    EXPECT_EQ(net.ReceiveFromClient(1, buffer), 0);
    EXPECT_FALSE(net.SendToServer(buffer));
    EXPECT_FALSE(net.SendToClient(1, buffer));
    for (int badClient : {-1, 0, 17, 1000}) {
        EXPECT_EQ(net.ReceiveFromClient(badClient, buffer), 0);
        EXPECT_FALSE(net.SendToClient(badClient, buffer));
    }
    // Id 0 names no message, as the ids start at 1.
    buffer[0] = 0;
    EXPECT_FALSE(net.SendToAll(buffer));
    // Close must tolerate a network that was never opened, and a second call after the first.
    net.Close();
    net.Close();
}

TEST(Network, ServerSettingNamesALanSearchOrAnAddressWithItsPort)
{
    struct Case {
        const char* address;
        bool lanSearch;
        const char* serverAddress;
    };
    // "LAN" counts in either case. Otherwise the text becomes lower case, a port in it is kept
    // (4000), and 2345 is appended when there is none.
    const Case cases[] = {
        {"LAN", true, ""},
        {"lan", true, ""},
        {"192.168.1.20", false, "192.168.1.20:2345"},
        {"Host.Example:4000", false, "host.example:4000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Network net;
        net.SetServer(c.address, "Arena");
        EXPECT_EQ(net.lanSearch, c.lanSearch);
        EXPECT_EQ(std::string(net.serverAddress.data()), c.serverAddress);
        if (c.lanSearch) {
            EXPECT_EQ(std::string(net.gameName.data()), "Arena");
        }
    }
}

TEST(NetAddress, TextFormsRoundTripAndBadTextIsRefused)
{
    NetAddress address;
    ASSERT_TRUE(NetAddress::FromString("10.1.2.3:2345", 1, address));
    // The first number of the dotted form sits in the highest byte: 10, 1, 2, 3 give 0x0A010203.
    // The port in the text wins over the default of 1 passed in.
    EXPECT_EQ(address.host, 0x0A010203u);
    EXPECT_EQ(address.port, 2345);
    EXPECT_EQ(std::string(address.ToString().data()), "10.1.2.3:2345");
    // There is no port in the text, so the second argument supplies it.
    ASSERT_TRUE(NetAddress::FromString("127.255.255.255", 22345, address));
    EXPECT_EQ(std::string(address.ToString().data()), "127.255.255.255:22345");
    // In turn: nothing at all, no host, a colon without a port, port 0, one above the 16-bit limit
    // of 65535, trailing letters, and a negative port.
    for (const char* bad :
         {"", ":2345", "1.2.3.4:", "1.2.3.4:0", "1.2.3.4:65536", "1.2.3.4:12x", "1.2.3.4:-5"})
        EXPECT_FALSE(NetAddress::FromString(bad, 2345, address)) << bad;
    EXPECT_FALSE(NetAddress::FromString(nullptr, 2345, address));
    EXPECT_NE(NetLocalHost(), 0u);
}

TEST(NetBroadcastHosts, EachAttachedNetworkOnceAndNothingElse)
{
    // host, broadcast, up, loopback
    const std::vector<NetInterfaceAddress> interfaces = {
        {0x0AD50102u, 0x0AD501FFu, true, false},  // 10.213.1.2/24: taken
        {0x7F000001u, 0u, true, true},            // lo: no broadcast address
        {0x7F000001u, 0x7FFFFFFFu, true, true},   // a loopback that claims one
        {0xC0A80005u, 0xC0A800FFu, false, false}, // down
        {0xC0A80105u, 0u, true, false},           // point to point: none
        {0x0AD50103u, 0x0AD501FFu, true, false},  // a second address, same network
        {0xAC100002u, 0xAC10FFFFu, true, false},  // 172.16.0.2/16: taken
    };
    // The result keeps the order of first appearance, and the second address on 10.213.1.x adds no
    // second entry.
    EXPECT_EQ(NetBroadcastHosts(interfaces), (std::vector<uint32_t>{0x0AD501FFu, 0xAC10FFFFu}));
    EXPECT_TRUE(NetBroadcastHosts({}).empty());
}

} // namespace
