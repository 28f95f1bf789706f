// Which programs use a channel, from the graph's links and what nodes and clients say of
// themselves, without PipeWire.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "channel_ids.h"
#include "pipewire/channel_users.h"

namespace tavrin::pw {
namespace {

using test::sink;
using test::source;
constexpr std::uint32_t kPlayer = 1;
constexpr std::uint32_t kRecorder = 2;
constexpr std::uint32_t kBridged = 3;  // a Pulse program's node, its client the Pulse server's
constexpr std::uint32_t kUnnamed = 4;
// Programs' clients have IDs from 50 up.
constexpr std::uint32_t kPlayerClient = 50;
constexpr std::uint32_t kBridge = 51;

const std::map<std::uint32_t, NodeProgram> kNodes{
    {kPlayer, {"pw-play", std::nullopt, kPlayerClient}},
    {kRecorder, {"Firefox", 4242, std::nullopt}},
    {kBridged, {"parecord", 977, kBridge}},
    {kUnnamed, {"", std::nullopt, kBridge}},
};
const std::map<std::uint32_t, ClientFacts> kClients{
    {kPlayerClient, {"pw-play", 1200}},
    {kBridge, {"pipewire-pulse", 300}},
};

std::set<std::uint32_t> ourNodes() {
    std::set<std::uint32_t> ours;
    for (int n = 1; n <= 16; ++n) {
        ours.insert({sink(n), source(n)});
    }
    return ours;
}

// Each stereo link pair is two links, as PipeWire makes them port by port.
Links stereo(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pairs) {
    Links links;
    std::uint32_t id = 1000;
    for (const auto& [out, in] : pairs) {
        links[id++] = Link{out, in};
        links[id++] = Link{out, in};
    }
    return links;
}

std::vector<std::string> shown(const std::vector<ChannelUser>& users) {
    std::vector<std::string> lines;
    for (const ChannelUser& u : users) {
        lines.push_back(u.name + " " + (u.pid ? std::to_string(*u.pid) : "?") + " " +
                        (u.plays ? "plays" : "records"));
    }
    return lines;
}

std::vector<std::string> usersOf(int n, const Links& links) {
    return shown(channelUsers({sink(n), source(n)}, links, kNodes, kClients, ourNodes()));
}

TEST(ChannelUsers, PlayersAndRecordersOfEachSideOnceEachPlayersFirst) {
    for (const int n : {1, 16}) {
        const Links links = stereo({{kRecorder, sink(n)},  // Firefox plays as well as records
                                    {source(n), kRecorder},
                                    {kPlayer, sink(n)},
                                    {sink(n), kBridged}});  // the monitor is recorded
        EXPECT_EQ(usersOf(n, links),
                  (std::vector<std::string>{"Firefox 4242 plays", "pw-play 1200 plays",
                                            "Firefox 4242 records", "parecord 977 records"}))
            << "channel " << n;
    }
}

TEST(ChannelUsers, NodeSpeaksBeforeItsClientAndNothingNamedIsAProgram) {
    EXPECT_EQ(usersOf(3, stereo({{kBridged, sink(3)}, {kUnnamed, sink(3)}})),
              (std::vector<std::string>{"parecord 977 plays", "pipewire-pulse 300 plays"}));
    EXPECT_EQ(usersOf(3, stereo({{77, sink(3)}})), (std::vector<std::string>{"a program ? plays"}));
}

TEST(ChannelUsers, OtherChannelsAndLinksElsewhereAreNoProgram) {
    const Links links = stereo({{source(2), sink(3)},  // channel 2 into channel 3
                                {kPlayer, sink(4)},
                                {source(5), kRecorder}});
    EXPECT_TRUE(usersOf(3, links).empty());
    EXPECT_TRUE(usersOf(2, links).empty());
    EXPECT_TRUE(channelUsers({kNoNode, kNoNode}, links, kNodes, kClients, ourNodes()).empty());
}

}  // namespace
}  // namespace tavrin::pw
