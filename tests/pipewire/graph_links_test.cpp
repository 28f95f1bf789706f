// Which channels the driver paces, from the graph's links and link groups, without PipeWire: the
// fewest that leave no cycle through a channel's own sink-to-source path.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "channel_ids.h"
#include "pipewire/graph_links.h"

namespace tavrin::pw {
namespace {

// Builds small link graphs by hand and checks exactly which channels channelsToPace picks for
// them. Each table row holds links, link groups, the channels paced before the call and the
// expected choice; pace() turns a row into a Graph, makes the call and converts the answer back.
// The first test has all channels open, the second closes channel 1 and leaves channel 16 without
// a source.
constexpr int kChannels = 16;

using test::sink;
using test::source;
constexpr std::uint32_t kA = 1;
constexpr std::uint32_t kB = 2;
constexpr std::uint32_t kC = 3;
constexpr std::uint32_t kD = 4;
// A loopback: a capture node and a playback node tied by their node.link-group.
constexpr std::uint32_t kLoopCapture = 5;
constexpr std::uint32_t kLoopPlayback = 6;

struct Case {
    const char* what;
    // Data flows from first to second: {kA, sink(1)} plays into channel 1, {source(1), kA} records
    // from it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // output node, input node
    std::map<std::uint32_t, std::string> groups;
    // The choice in force before the call. It settles ties but does not hold a channel that no
    // longer needs pacing.
    std::set<int> pacedNow;  // channel numbers
    std::set<int> paced;     // channel numbers
};

// Rows number channels from 1 and channelsToPace uses indices into channels, so 1 is taken off on
// the way in and added on the way out: channel 16 goes in as 15 and comes back as 16.
std::set<int> pace(const Case& c, const std::vector<ChannelPath>& channels) {
    Graph graph;
    // Link ids only have to differ from each other, as map keys; a repeated one would overwrite an
    // earlier link.
    std::uint32_t id = 1000;
    for (const auto& [output, input] : c.links) {
        graph.links[id++] = Link{output, input};
    }
    graph.groups = c.groups;
    std::set<int> now;
    for (const int n : c.pacedNow) {
        now.insert(n - 1);
    }
    std::set<int> numbers;
    for (const int k : channelsToPace(graph, channels, now)) {
        numbers.insert(k + 1);
    }
    return numbers;
}

// Index k must hold channel k + 1, since pace() converts by that offset.
std::vector<ChannelPath> allChannels() {
    std::vector<ChannelPath> channels;
    for (int n = 1; n <= kChannels; ++n) {
        channels.push_back(ChannelPath{sink(n), source(n)});
    }
    return channels;
}

TEST(ChannelsToPace, TheFewestThatLeaveNoCycleThroughAChannel) {
    // Only a cycle that enters a channel's sink and leaves by its source counts. The fewest
    // channels win first, then ones already paced, then the lower number. With channel 3 looped
    // alone and also through channel 4, keeping 4 would still need 3, so the answer is 3 alone
    // although 4 was paced. In the monitor row the path leaves sink(6) itself and crosses only
    // channel 7 from sink to source, so 7 is picked and not the lower 6.
    const Case cases[] = {
        {"no links", {}, {}, {}, {}},
        {"a player and a recorder apart", {{kA, sink(1)}, {source(1), kB}}, {}, {}, {}},
        {"one program both ways, channel 1", {{kA, sink(1)}, {source(1), kA}}, {}, {}, {1}},
        {"one program both ways, channel 16", {{kA, sink(16)}, {source(16), kA}}, {}, {}, {16}},
        {"one channel through two programs",
         {{source(1), kA}, {kA, kB}, {kB, sink(1)}},
         {},
         {},
         {1}},
        {"a chain that ends elsewhere", {{source(1), kA}, {kA, kB}, {kB, sink(2)}}, {}, {}, {}},
        {"a cycle of programs on the way, not back",
         {{source(1), kA}, {kA, kB}, {kB, kA}},
         {},
         {},
         {}},
        {"the other direction only", {{sink(1), kA}, {kA, source(1)}}, {}, {}, {}},
        {"two channels: the lower one",
         {{source(6), kA}, {kA, sink(7)}, {source(7), kB}, {kB, sink(6)}},
         {},
         {},
         {6}},
        {"two channels, 1 and 16",
         {{source(1), kA}, {kA, sink(16)}, {source(16), kB}, {kB, sink(1)}},
         {},
         {},
         {1}},
        {"two channels: the one paced already stays",
         {{source(1), kA}, {kA, sink(16)}, {source(16), kB}, {kB, sink(1)}},
         {},
         {16},
         {16}},
        {"three channels",
         {{source(2), kA},
          {kA, sink(9)},
          {source(9), kB},
          {kB, sink(16)},
          {source(16), kC},
          {kC, sink(2)}},
         {},
         {},
         {2}},
        {"three channels, the middle one paced already",
         {{source(2), kA},
          {kA, sink(9)},
          {source(9), kB},
          {kB, sink(16)},
          {source(16), kC},
          {kC, sink(2)}},
         {},
         {9},
         {9}},
        {"a program in two channels' paths: the channel both cycles share",
         {{source(1), kA},
          {source(3), kA},
          {kA, sink(2)},
          {source(2), kB},
          {kB, sink(1)},
          {kB, sink(3)}},
         {},
         {},
         {2}},
        {"two loops apart: one channel each",
         {{source(1), kA},
          {kA, sink(2)},
          {source(2), kB},
          {kB, sink(1)},
          {source(15), kC},
          {kC, sink(16)},
          {source(16), kD},
          {kD, sink(15)}},
         {},
         {},
         {1, 15}},
        {"a channel looped alone and with another: that one cuts both",
         {{source(3), kA},
          {kA, sink(3)},
          {source(3), kB},
          {kB, sink(4)},
          {source(4), kC},
          {kC, sink(3)}},
         {},
         {4},
         {3}},
        {"two channels and a loopback, tied by its link group",
         {{source(6), kA}, {kA, sink(7)}, {source(7), kLoopCapture}, {kLoopPlayback, sink(6)}},
         {{kLoopCapture, "loopback-7"}, {kLoopPlayback, "loopback-7"}},
         {},
         {6}},
        {"a loopback's nodes in different link groups",
         {{source(6), kA}, {kA, sink(7)}, {source(7), kLoopCapture}, {kLoopPlayback, sink(6)}},
         {{kLoopCapture, "loopback-7"}, {kLoopPlayback, "loopback-8"}},
         {},
         {}},
        {"through the sink's monitor",
         {{source(7), kB}, {kB, sink(6)}, {sink(6), kA}, {kA, sink(7)}},
         {},
         {},
         {7}},
        {"a cycle PipeWire sees: a program on a sink's monitor plays into it",
         {{sink(1), kA}, {kA, sink(1)}},
         {},
         {},
         {}},
        {"the channel's own link group is no path from source to sink",
         {{kA, sink(1)}, {source(1), kB}},
         {{sink(1), "tavrin_1"}, {source(1), "tavrin_1"}, {90, "tavrin_1"}},
         {},
         {}},
        {"a loop opened", {{kA, sink(6)}, {source(7), kB}}, {}, {6}, {}},
    };
    const std::vector<ChannelPath> channels = allChannels();
    for (const Case& c : cases) {
        EXPECT_EQ(pace(c, channels), c.paced) << c.what;
    }
}

TEST(ChannelsToPace, ClosedChannelsAreNeverPaced) {
    std::vector<ChannelPath> channels = allChannels();
    // An empty path stands for a closed channel; the entry stays in the list so that later
    // channels keep their indices.
    channels[0] = ChannelPath{};
    channels[15] = ChannelPath{sink(16), kNoNode};
    // In the last row, channel 6's loop would need channel 1 to carry data from sink(1) to
    // source(1). With that path gone the links no longer close, so channel 6 is not paced either.
    const Case cases[] = {
        {"channel 1 closed", {{kA, sink(1)}, {source(1), kA}}, {}, {1}, {}},
        {"channel 16 half open", {{kA, sink(16)}, {source(16), kA}}, {}, {}, {}},
        {"a loop through a closed channel's old nodes",
         {{source(6), kA}, {kA, sink(1)}, {source(1), kB}, {kB, sink(6)}},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pace(c, channels), c.paced) << c.what;
    }
}

}  // namespace
}  // namespace tavrin::pw
