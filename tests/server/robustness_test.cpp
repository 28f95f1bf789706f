// Whatever one client sends, the server keeps serving everyone else.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "contract/cbor.h"
#include "contract/frame.h"
#include "contract/unix_socket.h"
#include "contract/wire.h"
#include "core/set_values.h"
#include "server.h"
#include "server_fixture.h"

namespace tavrin::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A raw connection for sending what no client would.
class Raw {
  public:
    explicit Raw(const std::string& path) : fd_(hal::unix_socket::makeSocket()) {
        const auto addr = hal::unix_socket::address(path);
        connected_ = fd_ >= 0 && addr && hal::unix_socket::connectTo(fd_, *addr) == 0;
    }
    ~Raw() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    Raw(Raw&&) = delete;
    Raw& operator=(Raw&&) = delete;

    bool connected() const { return connected_; }

    bool send(const std::vector<std::uint8_t>& bytes) {
        std::size_t sent = 0;
        const auto deadline = Clock::now() + milliseconds(10000);
        while (sent < bytes.size()) {
            const ssize_t n =
                hal::unix_socket::sendSome(fd_, bytes.data() + sent, bytes.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN &&
                       hal::unix_socket::waitFor(fd_, POLLOUT, deadline) != 0) {
                continue;
            } else {
                return false;
            }
        }
        return true;
    }

    bool sendWhatFits(const std::vector<std::uint8_t>& bytes) {
        const ssize_t n = hal::unix_socket::sendSome(fd_, bytes.data(), bytes.size());
        return n > 0;
    }

    enum class Reply { Answer, Closed, Nothing };
    // Waits for an answer frame, or for the server to close the connection.
    // Answers that arrive together are taken one per call.
    Reply receive(hal::wire::Answer* answer = nullptr) {
        const auto deadline = Clock::now() + milliseconds(10000);
        std::size_t size = 0;
        while (hal::frame::scan({in_.data(), have_}, size) != hal::frame::Scan::Complete) {
            if ((hal::unix_socket::waitFor(fd_, POLLIN, deadline) & (POLLIN | POLLHUP)) == 0) {
                return Reply::Nothing;
            }
            if (in_.size() - have_ < 64 * 1024) {
                in_.resize(have_ + 64 * 1024);
            }
            const ssize_t n = ::recv(fd_, in_.data() + have_, in_.size() - have_, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                return Reply::Closed;
            }
            have_ += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        }
        if (answer != nullptr) {
            auto decoded = hal::wire::decodeAnswer({in_.data() + hal::frame::kHeaderSize, size});
            if (decoded) {
                *answer = *decoded;
            }
        }
        const std::size_t used = hal::frame::kHeaderSize + size;
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(used));
        have_ -= used;
        return Reply::Answer;
    }

  private:
    int fd_;
    bool connected_ = false;
    std::vector<std::uint8_t> in_;
    std::size_t have_ = 0;
};

std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out;
    hal::frame::begin(out);
    out.insert(out.end(), payload.begin(), payload.end());
    EXPECT_TRUE(hal::frame::seal(out) || payload.size() > hal::frame::kMaxPayload);
    return out;
}

std::vector<std::uint8_t> validGet(std::uint32_t id) {
    hal::wire::Request request{id,
                               hal::wire::Op::Get,
                               hal::kSystemObject,
                               hal::Address{sel::kPlugInForBundleId},
                               std::string(driver::kBundleId),
                               {},
                               {}};
    std::vector<std::uint8_t> frame;
    EXPECT_TRUE(hal::wire::encodeRequest(request, frame));
    return frame;
}

struct BadInput {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // What the sender gets: an error answer (and its connection keeps working) or a closed
    // connection.
    bool answered;
};

class BadInputs : public ServerTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, HurtOnlyTheirSender) {
    const BadInput& input = GetParam();
    // Another client, connected before and served before, is served after too.
    hal::Value value;
    ASSERT_NE(plugIn(), 0U);

    Raw raw(driver.socketPath());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(input.bytes));
    hal::wire::Answer answer;
    if (input.answered) {
        ASSERT_EQ(raw.receive(&answer), Raw::Reply::Answer);
        EXPECT_NE(answer.status, st::kOk);
        // The same connection still works.
        ASSERT_TRUE(raw.send(validGet(77)));
        ASSERT_EQ(raw.receive(&answer), Raw::Reply::Answer);
        EXPECT_EQ(answer.id, 77U);
        EXPECT_EQ(answer.status, st::kOk);
    } else {
        EXPECT_EQ(raw.receive(), Raw::Reply::Closed);
    }
    EXPECT_NE(plugIn(), 0U);
    hal::SocketClient newcomer(driver.socketPath(), kRoomyBound);
    EXPECT_EQ(newcomer.get(plugIn(), hal::Address{sel::kNames}, std::nullopt, value), st::kOk);
}

std::vector<std::uint8_t> cborOf(const nlohmann::json& j) {
    std::vector<std::uint8_t> out;
    hal::cbor::encode(j, out);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Server, BadInputs,
    ::testing::Values(
        BadInput{"GarbagePayload", framed({0xFF, 0x00, 0x13, 0x37}), true},
        BadInput{"EmptyPayload", framed({}), true},
        BadInput{"NotARequest", framed(cborOf({{"hello", "world"}})), true},
        BadInput{"UnknownOp", framed(cborOf({{"id", 1}, {"op", 9}})), true},
        BadInput{"NestingBomb",
                 framed(std::vector<std::uint8_t>(hal::frame::kMaxRequestPayload, 0x81)), true},
        BadInput{"HugeDeclaredArray",
                 framed({0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true},
        BadInput{"UnknownControl",
                 framed(cborOf({{"id", 1}, {"op", 2}, {"ctl", {{"cmd", "reboot"}}}})), true},
        BadInput{"OversizedHeader", {0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3}, false},
        BadInput{"JustOverTheLimit", {0x00, 0x10, 0x00, 0x01}, false},
        BadInput{"TextInsteadOfFrames",
                 {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'},
                 false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ServerTest, TruncatedAndStalledSendersDoNotHoldOthersUp) {
    // One sender stops halfway through a frame and keeps its connection; another hangs up
    // halfway through.
    auto frame = validGet(5);
    Raw halfway(driver.socketPath());
    ASSERT_TRUE(halfway.send({frame.begin(), frame.begin() + 6}));
    {
        Raw quitter(driver.socketPath());
        ASSERT_TRUE(quitter.send({frame.begin(), frame.begin() + 2}));
    }
    // A large request, within the request limit, sent only halfway: the server must hold its
    // part without waiting for the rest (a frame over the limit would be closed at its header,
    // and the send would race that close).
    Raw bigHalf(driver.socketPath());
    static_assert(60000 < hal::frame::kMaxRequestPayload);
    std::vector<std::uint8_t> header{0x00, 0x00, 0xEA, 0x60};
    header.resize(4 + 30000, 0x80);
    ASSERT_TRUE(bigHalf.send(header));

    // Everyone else is served as usual.
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(plugIn(), 0U);
    }
    // And the slow sender's request is answered once it is complete.
    ASSERT_TRUE(halfway.send({frame.begin() + 6, frame.end()}));
    hal::wire::Answer answer;
    ASSERT_EQ(halfway.receive(&answer), Raw::Reply::Answer);
    EXPECT_EQ(answer.id, 5U);
    EXPECT_EQ(answer.status, st::kOk);
}

TEST_F(ServerTest, AClientThatDoesNotReadItsAnswersOnlyBlocksItself) {
    // Pipelined requests, never read: the server answers one at a time into a socket buffer that
    // fills; it must not wait on this client.
    Raw greedy(driver.socketPath());
    hal::wire::Request request{1,  hal::wire::Op::Control, 0, {}, std::nullopt,
                               {}, {{"cmd", "state"}}};
    std::vector<std::uint8_t> many;
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(hal::wire::encodeRequest(request, frame));
    for (int i = 0; i < 2000; ++i) {
        many.insert(many.end(), frame.begin(), frame.end());
    }
    // Sends what the socket takes without waiting: once the server stops reading from this
    // client (its answers pile up unread), the rest would never go.
    ASSERT_TRUE(greedy.sendWhatFits(many));
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(plugIn(), 0U);
    }
}

TEST_F(ServerTest, ManyClientsAtOnceAreAllServed) {
    std::vector<std::unique_ptr<hal::SocketClient>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<hal::SocketClient>(driver.socketPath(), kRoomyBound));
    }
    const hal::ObjectId plug = plugIn();
    for (int round = 0; round < 3; ++round) {
        for (auto& c : clients) {
            hal::Value value;
            ASSERT_EQ(c->get(plug, hal::Address{sel::kLevels}, std::nullopt, value), st::kOk);
        }
    }
}

std::vector<std::uint8_t> setFrame(std::uint32_t id, hal::ObjectId plug, std::uint32_t selector,
                                   hal::Value value) {
    hal::wire::Request request{id,           hal::wire::Op::Set, plug, hal::Address{selector},
                               std::nullopt, std::move(value),   {}};
    std::vector<std::uint8_t> frame;
    EXPECT_TRUE(hal::wire::encodeRequest(request, frame));
    return frame;
}

hal::Array mutes(int muted) {
    hal::Array flags(driver::kChannels, hal::Number{std::int32_t{0}});
    flags[static_cast<std::size_t>(muted - 1)] = hal::Number{std::int32_t{1}};
    return flags;
}

TEST_F(ServerTest, RequestsSentTogetherAreEachAppliedAndAnsweredInOrder) {
    const hal::ObjectId plug = plugIn();
    std::vector<std::uint8_t> together = setFrame(11, plug, sel::kMutes, mutes(1));
    for (const auto& next : {setFrame(12, plug, sel::kMutes, mutes(16)), validGet(13)}) {
        together.insert(together.end(), next.begin(), next.end());
    }
    Raw raw(driver.socketPath());
    ASSERT_TRUE(raw.send(together));
    for (const std::uint32_t id : {11U, 12U, 13U}) {
        hal::wire::Answer answer;
        ASSERT_EQ(raw.receive(&answer), Raw::Reply::Answer) << id;
        EXPECT_EQ(answer.id, id);
        EXPECT_EQ(answer.status, st::kOk);
    }
    const auto writes = driver.writes();
    ASSERT_EQ(writes.size(), 2U);
    EXPECT_EQ(writes[1]["value"][15], 1) << "the second mute was applied after the first";
    EXPECT_EQ(driver.state()["channels"][15]["mute"], true);
}

// Ending a stall answers what it held at once, in the order it came: callers patient enough to
// wait out a long stall do not, and their writes are applied in the order they were made. The
// stall holds far longer than each caller waits, so an answer only comes from its end.
TEST_F(ServerTest, EndingAStallAnswersWhatItHeldAtOnceInArrivalOrder) {
    const hal::ObjectId plug = plugIn();
    ASSERT_EQ(driver.ctl({"stall", "60000"}), 0);
    const std::size_t before = driver.writes().size();
    std::vector<std::unique_ptr<Raw>> callers;
    for (const int channel : {1, 16, 8}) {
        callers.push_back(std::make_unique<Raw>(driver.socketPath()));
        ASSERT_TRUE(callers.back()->connected());
        ASSERT_TRUE(callers.back()->send(
            setFrame(static_cast<std::uint32_t>(channel), plug, sel::kMutes, mutes(channel))));
        // Answered only once the server has read what came before it.
        ASSERT_EQ(driver.ctl({"state"}), 0);
    }
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
    for (const auto& caller : callers) {
        hal::wire::Answer answer;
        ASSERT_EQ(caller->receive(&answer), Raw::Reply::Answer);
        EXPECT_EQ(answer.status, st::kOk);
    }
    const auto writes = driver.writes();
    ASSERT_EQ(writes.size(), before + 3);
    constexpr std::array kMutedInOrder{0, 15, 7};
    for (std::size_t k = 0; k < kMutedInOrder.size(); ++k) {
        const auto& value = writes[before + k]["value"];
        EXPECT_EQ(value[static_cast<std::size_t>(kMutedInOrder[k])], 1) << "write " << k;
        EXPECT_EQ(std::count(value.begin(), value.end(), 1), 1) << "write " << k;
    }
}

// A client that asks, in one write, for far more large answers than one round's share does not
// hold another client up for more than a round. Proven by order, not by time: the greedy client
// reads nothing past its first answer until the other client is answered, so the server cannot
// send it more than its socket holds (a few hundred KiB, not the megabyte and more asked for), and
// the mute it asked for after its reads is applied only once everything before it is answered. The
// other client's read, sent meanwhile, must come back before that mute, however fast the
// machine.
TEST_F(ServerTest, ManyLargeAnswersAskedAtOnceDelayAnotherClientByOneRoundAtMost) {
    const hal::ObjectId plug = plugIn();
    // Names at their longest: every read of them is an answer of about 16 KiB.
    const hal::Array longest(driver::kChannels, hal::Entry{std::string(core::kMaxNameBytes, 'n')});
    ASSERT_EQ(client->set(plug, hal::Address{sel::kNames}, longest), st::kOk);

    // As many names reads as fit in what the server takes in from one write, then the mute:
    // without the shares, the one round that reads them would also apply the mute.
    constexpr std::size_t kOneRead = 4096;
    const std::size_t muteSize = setFrame(65535, plug, sel::kMutes, mutes(16)).size();
    std::vector<std::uint8_t> together;
    std::uint32_t reads = 0;
    for (;;) {
        hal::wire::Request request{
            reads + 1, hal::wire::Op::Get, plug, hal::Address{sel::kNames}, std::nullopt, {}, {}};
        std::vector<std::uint8_t> frame;
        ASSERT_TRUE(hal::wire::encodeRequest(request, frame));
        if (together.size() + frame.size() + muteSize > kOneRead) {
            break;
        }
        together.insert(together.end(), frame.begin(), frame.end());
        ++reads;
    }
    const std::uint32_t muteId = reads + 1;
    const std::vector<std::uint8_t> lastMute = setFrame(muteId, plug, sel::kMutes, mutes(16));
    together.insert(together.end(), lastMute.begin(), lastMute.end());
    ASSERT_GT(reads * 16U * 1024U, 1024U * 1024U) << "more answers than a socket holds";

    Raw greedy(driver.socketPath());
    ASSERT_TRUE(greedy.send(together));
    hal::wire::Answer answer;
    ASSERT_EQ(greedy.receive(&answer), Raw::Reply::Answer);  // its first round is served
    EXPECT_EQ(answer.id, 1U);

    EXPECT_EQ(driver.state()["channels"][15]["mute"], false)
        << "another client's read waited for every answer the greedy client asked for";

    // The greedy client is still answered in full and in order, the mute last.
    for (std::uint32_t id = 2; id <= muteId; ++id) {
        ASSERT_EQ(greedy.receive(&answer), Raw::Reply::Answer) << id;
        ASSERT_EQ(answer.id, id);
        ASSERT_EQ(answer.status, st::kOk) << id;
        if (id < muteId) {
            ASSERT_TRUE(answer.value.has_value());
            EXPECT_EQ(std::get<hal::Array>(*answer.value), longest) << id;
        }
    }
    EXPECT_EQ(driver.state()["channels"][15]["mute"], true);
}

TEST_F(ServerTest, ARequestBeyondWhatTheContractCarriesClosesOnlyItsConnection) {
    Raw big(driver.socketPath());
    const std::uint32_t length = hal::frame::kMaxRequestPayload + 1;
    ASSERT_TRUE(big.send(
        {static_cast<std::uint8_t>(length >> 24U), static_cast<std::uint8_t>(length >> 16U),
         static_cast<std::uint8_t>(length >> 8U), static_cast<std::uint8_t>(length)}));
    EXPECT_EQ(big.receive(), Raw::Reply::Closed);
    EXPECT_NE(plugIn(), 0U);
}

TEST_F(ServerTest, WhenEverySlotIsTakenTheIdlestConnectionMakesRoom) {
    std::vector<std::unique_ptr<Raw>> silent;
    while (silent.size() < daemon::Server::kMaxClients) {
        // The listen backlog fills while the server accepts: try again a moment later.
        auto raw = std::make_unique<Raw>(driver.socketPath());
        if (raw->connected()) {
            silent.push_back(std::move(raw));
        } else {
            std::this_thread::sleep_for(milliseconds(2));
        }
    }
    hal::SocketClient newcomer(driver.socketPath(), kRoomyBound);
    hal::Value found;
    EXPECT_EQ(newcomer.get(hal::kSystemObject, hal::Address{sel::kPlugInForBundleId},
                           std::string(driver::kBundleId), found),
              st::kOk);
    EXPECT_EQ(silent.front()->receive(), Raw::Reply::Closed) << "the oldest silent one made room";
}

TEST_F(ServerTest, TheJournalKeepsWhatTheDriverReadOfAHugeSet) {
    // Sixty thousand empty names: the driver reads sixteen, and only those are kept.
    hal::Array names(60000, hal::Entry{std::string()});
    ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kNames}, names), st::kOk);
    const auto writes = driver.writes();
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0]["value"].size(), 16U);
}

TEST_F(ServerTest, StoredGainsStayWithinWhatAFaderExpresses) {
    const struct {
        float sent;
        double stored;
    } cases[] = {{1e30F, 12.0},
                 {-1e30F, -100.0},
                 {12.5F, 12.0},
                 {-100.5F, -100.0},
                 {11.9F, static_cast<double>(11.9F)},
                 {-99.5F, -99.5},
                 {0.0F, 0.0}};
    hal::Array gains(driver::kChannels, hal::Number{0.0F});
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        gains[k] = hal::Number{cases[k].sent};
    }
    gains[15] = hal::Number{1e30F};  // the last channel as the first
    ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kGains}, gains), st::kOk);
    const auto channels = driver.state()["channels"];
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_FLOAT_EQ(channels[k]["gain"].get<float>(), static_cast<float>(cases[k].stored))
            << "sent " << cases[k].sent;
    }
    EXPECT_EQ(channels[15]["gain"], 12.0);
    // A full-scale signal at the top of the fader reads as its finite post-fader peak.
    ASSERT_EQ(driver.ctl({"signal", "16", "1"}), 0);
    hal::Value levels;
    ASSERT_EQ(get(plugIn(), sel::kLevels, levels), st::kOk);
    ASSERT_EQ(get(plugIn(), sel::kLevels, levels), st::kOk);
    const auto& level = std::get<hal::Number>(std::get<hal::Array>(levels)[15]);
    EXPECT_NEAR(std::get<float>(level.value), std::pow(10.0F, 12.0F / 20.0F), 1e-4F);
}

}  // namespace
}  // namespace tavrin::testing
