// The property-call client against a stalled, stopped, restarted or foreign server.
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "contract/frame.h"
#include "contract/unix_socket.h"
#include "contract/wire.h"
#include "server_fixture.h"

namespace tavrin::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using ClientTest = ServerTest;

// Retries `call` until it answers kOk or `limit` passes; the last status.
template <class Call>
hal::Status eventually(Call call, milliseconds limit = milliseconds(10000)) {
    const auto deadline = Clock::now() + limit;
    hal::Status status = call();
    while (status != st::kOk && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
        status = call();
    }
    return status;
}

// A call that gets no answer fails without saying the server is gone ('what'); silent twice in a
// row, the server is held off; silent still when asked again after the hold-off, it is gone
// ('stop'), until it answers again.
TEST_F(ClientTest, AStalledServerIsLateThenHeldOffThenGoneThenRecovers) {
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    ASSERT_EQ(driver.ctl({"stall", "20000"}), 0);

    hal::SocketClient bounded(driver.socketPath());  // the default bound, as the panel uses
    hal::Value value;
    const auto start = Clock::now();
    EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value), st::kUnspecified);
    // Bounded well under the second a panel refresh may take: a hang bound with a wide margin
    // for a loaded machine, not a speed measurement.
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    // One late answer is not yet a stall: the next call tries, and waits, again.
    EXPECT_EQ(bounded.get(plug, hal::Address{sel::kGains}, std::nullopt, value), st::kUnspecified);

    // Silent twice in a row, the server counts as stalled: this set never leaves the client, and
    // the server is not yet taken for gone.
    const hal::Array muted(driver::kChannels, hal::Number{std::int32_t{1}});
    EXPECT_EQ(bounded.set(plug, hal::Address{sel::kMutes}, muted), st::kUnspecified);

    std::this_thread::sleep_for(hal::SocketClient::kHoldOff + milliseconds(100));
    // Sent after the hold-off and unanswered: gone, and held off again at once.
    EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value), st::kNotRunning);
    EXPECT_EQ(bounded.set(plug, hal::Address{sel::kMutes}, muted), st::kNotRunning);

    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
    EXPECT_EQ(eventually([&] {
                  return bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value);
              }),
              st::kOk);
    EXPECT_TRUE(std::holds_alternative<hal::Array>(value));
    for (const auto& write : driver.writes()) {
        EXPECT_NE(write["selector"], "mxmu") << write.dump();
    }
    // Answered again, the server is late before it is gone, as at first.
    ASSERT_EQ(driver.ctl({"stall", "20000"}), 0);
    EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value), st::kUnspecified);
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
}

// A single answer that comes too late costs that one call: the next is sent and answered.
TEST_F(ClientTest, OneLateAnswerCostsOneCall) {
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    hal::SocketClient bounded(driver.socketPath());
    hal::Value value;
    ASSERT_EQ(driver.ctl({"stall", "400"}), 0);
    EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value), st::kUnspecified);
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);

    const hal::Array muted(driver::kChannels, hal::Number{std::int32_t{1}});
    EXPECT_EQ(bounded.set(plug, hal::Address{sel::kMutes}, muted), st::kOk);
    EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value), st::kOk);
    EXPECT_TRUE(std::holds_alternative<hal::Array>(value));
    const auto writes = driver.writes();
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                            [](const auto& write) { return write["selector"] == "mxmu"; }),
              1);
}

// A server that stays stalled costs one bounded wait per hold-off period: after the period one
// call tries again and, unanswered, holds the next ones off at once.
TEST_F(ClientTest, AServerThatStaysStalledCostsOneWaitPerHoldOff) {
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    ASSERT_EQ(driver.ctl({"stall", "20000"}), 0);
    hal::SocketClient bounded(driver.socketPath());
    hal::Value value;
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value),
                  st::kUnspecified);
    }
    for (int period = 0; period < 2; ++period) {
        std::this_thread::sleep_for(hal::SocketClient::kHoldOff + milliseconds(100));
        // Sent and unanswered: the server is still stalled.
        EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value),
                  st::kNotRunning);
        // Held off at once: this set never reaches the server.
        const hal::Array muted(driver::kChannels, hal::Number{std::int32_t{1}});
        EXPECT_EQ(bounded.set(plug, hal::Address{sel::kMutes}, muted), st::kNotRunning);
    }
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
    for (const auto& write : driver.writes()) {
        EXPECT_NE(write["selector"], "mxmu") << write.dump();
    }
}

// A driver that misses the bound now and then: only every third call is held, and each one held
// costs that call alone; the server is never taken for gone.
TEST_F(ClientTest, APartialStallHoldsEveryNthCallOnly) {
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    hal::SocketClient bounded(driver.socketPath());
    hal::Value value;
    ASSERT_EQ(driver.ctl({"stall", "20000", "every", "3"}), 0);
    for (int call = 1; call <= 9; ++call) {
        EXPECT_EQ(bounded.get(plug, hal::Address{sel::kLevels}, std::nullopt, value),
                  call % 3 == 0 ? st::kUnspecified : st::kOk)
            << "call " << call;
    }
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
}

TEST_F(ClientTest, AStallDelaysAnswersButTheyArrive) {
    const hal::ObjectId plug = plugIn();
    ASSERT_EQ(driver.ctl({"stall", "150"}), 0);
    hal::SocketClient patient(driver.socketPath(), milliseconds(10000));
    hal::Value value;
    const auto start = Clock::now();
    EXPECT_EQ(patient.get(plug, hal::Address{sel::kGains}, std::nullopt, value), st::kOk);
    EXPECT_GE(Clock::now() - start, milliseconds(150));
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
}

TEST_F(ClientTest, ARestartedServerIsFoundByTheNextCall) {
    hal::Value value;
    ASSERT_NE(plugIn(), 0U);
    ASSERT_TRUE(driver.stop());
    EXPECT_EQ(
        get(hal::kSystemObject, sel::kPlugInForBundleId, value, std::string(driver::kBundleId)),
        st::kNotRunning);
    ASSERT_TRUE(driver.restart()) << driver.log();
    EXPECT_NE(plugIn(), 0U);

    // Killed outright: the stale socket file is replaced by the next server, and the client's
    // old connection is dropped for a new one without a failed call in between.
    driver.kill9();
    ASSERT_TRUE(driver.restart()) << driver.log();
    EXPECT_NE(plugIn(), 0U);
}

// A batch answers each read as a call of its own would, in the reads' order, whatever each
// read meets: found and hidden devices, a failing property, an unknown object, a type the
// property refuses.
TEST_F(ClientTest, ABatchAnswersEachReadAsItsOwnCallWould) {
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    ASSERT_EQ(driver.ctl({"set", "plugin", "mxnm", R"(["Vox", "", "", "Stage"])"}), 0);
    ASSERT_EQ(
        driver.ctl({"set", "plugin", "mxon", "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1]"}),
        0);
    ASSERT_EQ(driver.ctl({"fail", "nsrt", "get", "what"}), 0);
    const auto deviceOf = [](int channel) {
        return hal::Read{hal::kSystemObject, hal::Address{sel::kDeviceForUid},
                         hal::Value{"Tavrin_" + std::to_string(channel)}};
    };
    const hal::ObjectId first = device(1);
    const hal::ObjectId last = device(16);
    ASSERT_NE(last, 0U);
    const hal::Value notText{42.0};
    const std::vector<hal::Read> reads = {
        deviceOf(1),
        deviceOf(15),  // hidden
        deviceOf(16),
        {plug, hal::Address{sel::kNames}, std::nullopt},
        {first, hal::Address{sel::kNominalSampleRate}, std::nullopt},  // made to fail
        {last, hal::Address{sel::kRunningSomewhere}, std::nullopt},
        {4242, hal::Address{sel::kNames}, std::nullopt},  // no such object
        {hal::kSystemObject, hal::Address{sel::kDeviceForUid}, notText},
    };
    std::vector<hal::ReadResult> batch(reads.size());
    client->getMany(reads, batch);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        hal::Value alone;
        const hal::Status status =
            client->get(reads[i].object, reads[i].address, reads[i].qualifier, alone);
        EXPECT_EQ(batch[i].status, status) << "read " << i;
        if (status == st::kOk) {
            EXPECT_EQ(batch[i].value, alone) << "read " << i;
        }
    }
    EXPECT_EQ(batch[0].status, st::kOk);
    EXPECT_EQ(std::get_if<std::uint32_t>(&batch[2].value) != nullptr
                  ? std::get<std::uint32_t>(batch[2].value)
                  : 0U,
              last);
    EXPECT_EQ(batch[4].status, st::kUnspecified);
}

// A batch is one call to the client's rules: answered on a fresh connection when the server was
// restarted since the last call, and one bounded wait when the server stalls.
TEST_F(ClientTest, ABatchMeetsRestartsAndStallsAsOneCall) {
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    const std::vector<hal::Read> reads(24,
                                       hal::Read{plug, hal::Address{sel::kLevels}, std::nullopt});
    std::vector<hal::ReadResult> results(reads.size());

    driver.kill9();
    ASSERT_TRUE(driver.restart()) << driver.log();
    const hal::ObjectId again = plugIn();
    ASSERT_NE(again, 0U);
    std::vector<hal::Read> afresh = reads;
    for (hal::Read& read : afresh) {
        read.object = again;
    }
    hal::SocketClient bounded(driver.socketPath());  // the default bound, as the panel uses
    bounded.getMany(afresh, results);                // connects, and keeps the connection
    driver.kill9();
    ASSERT_TRUE(driver.restart()) << driver.log();
    const hal::ObjectId third = plugIn();
    for (hal::Read& read : afresh) {
        read.object = third;
    }
    bounded.getMany(afresh, results);
    for (const hal::ReadResult& result : results) {
        EXPECT_EQ(result.status, st::kOk);
        EXPECT_TRUE(std::holds_alternative<hal::Array>(result.value));
    }

    ASSERT_EQ(driver.ctl({"stall", "20000"}), 0);
    for (int batch = 0; batch < 2; ++batch) {
        const auto start = Clock::now();
        bounded.getMany(afresh, results);
        EXPECT_LT(Clock::now() - start, milliseconds(500));  // a hang bound, as for one call
        for (const hal::ReadResult& result : results) {
            EXPECT_EQ(result.status, st::kUnspecified);
        }
    }
    // Two silent batches in a row: the server counts as stalled, and this set stays here.
    const hal::Array muted(driver::kChannels, hal::Number{std::int32_t{1}});
    EXPECT_EQ(bounded.set(third, hal::Address{sel::kMutes}, muted), st::kUnspecified);
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
    for (const auto& write : driver.writes()) {
        EXPECT_NE(write["selector"], "mxmu") << write.dump();
    }
}

// A server slow in every call, but answering each well within the bound of one, answers every
// read of a batch, however long the whole batch takes: one bound for the batch would leave its
// later reads unanswered, as none of them alone would be.
TEST_F(ClientTest, ABatchOfASlowServerIsAnsweredWhereEachReadAloneWouldBe) {
    const hal::ObjectId plug = plugIn();
    ASSERT_NE(plug, 0U);
    std::vector<hal::Read> reads;
    for (int channel = 1; channel <= driver::kChannels; ++channel) {
        reads.push_back(hal::Read{hal::kSystemObject, hal::Address{sel::kDeviceForUid},
                                  hal::Value{"Tavrin_" + std::to_string(channel)}});
    }
    std::vector<hal::ReadResult> results(reads.size());
    // Sixteen answers a fifth of the bound apart: the batch takes three bounds and more.
    const milliseconds bound(400);
    hal::SocketClient slowServer(driver.socketPath(), bound);
    ASSERT_EQ(driver.ctl({"stall", std::to_string((bound / 5).count())}), 0);
    slowServer.getMany(reads, results);
    ASSERT_EQ(driver.ctl({"stall", "0"}), 0);
    for (std::size_t c = 0; c < reads.size(); ++c) {
        EXPECT_EQ(results[c].status, st::kOk) << "channel " << c + 1;
        EXPECT_EQ(std::get_if<std::uint32_t>(&results[c].value) != nullptr
                      ? std::get<std::uint32_t>(results[c].value)
                      : 0U,
                  device(static_cast<int>(c) + 1))
            << "channel " << c + 1;
    }
}

TEST(ClientWithoutServer, AnswersStopAtOnce) {
    hal::SocketClient client("/nonexistent/tavrin/hal.sock");
    hal::Value value;
    EXPECT_EQ(client.get(1, hal::Address{sel::kPlugInForBundleId}, std::string("x"), value),
              st::kNotRunning);
    hal::SocketClient tooLong(std::string(200, 'x'));
    EXPECT_EQ(tooLong.set(2, hal::Address{sel::kNames}, hal::Array{}), st::kNotRunning);
}

TEST_F(ClientTest, ASecondServerOnALiveSocketRefusesToStart) {
    const int status =
        std::system((std::string(TAVRIN_DRIVERD_PATH) + " --socket " + driver.socketPath() +
                     " --state " + driver.directory() + "/other.json 2>/dev/null")
                        .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // The first one still serves, on a path a new client can find.
    hal::SocketClient fresh(driver.socketPath(), kRoomyBound);
    hal::Value value;
    EXPECT_EQ(fresh.get(hal::kSystemObject, hal::Address{sel::kPlugInForBundleId},
                        std::string(driver::kBundleId), value),
              st::kOk);
}

TEST_F(ClientTest, SocketAndFolderArePrivate) {
    struct stat info {};
    ASSERT_EQ(::stat(driver.socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777U, 0600U);
    // A clean stop removes the socket.
    ASSERT_TRUE(driver.stop());
    EXPECT_NE(::stat(driver.socketPath().c_str(), &info), 0);
}

// Runs `body` in a child process as user `nobody`; its exit code.
template <class Body>
int asNobody(Body body) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return -1;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(90);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(ClientTest, PeersOfAnotherUserAreRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // A get frame, made before forking.
    hal::wire::Request request{1,
                               hal::wire::Op::Get,
                               hal::kSystemObject,
                               hal::Address{sel::kPlugInForBundleId},
                               std::string(driver::kBundleId),
                               {},
                               {}};
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(hal::wire::encodeRequest(request, frame));
    const std::string path = driver.socketPath();

    // 0: connected and got an answer; 1: could not connect; 2: connected, no answer.
    auto rawCall = [&frame, &path]() -> int {
        const int fd = hal::unix_socket::makeSocket();
        const auto addr = hal::unix_socket::address(path);
        if (fd < 0 || !addr || hal::unix_socket::connectTo(fd, *addr) != 0) {
            return 1;
        }
        const auto deadline = Clock::now() + milliseconds(5000);
        if (hal::unix_socket::sendSome(fd, frame.data(), frame.size()) !=
            static_cast<ssize_t>(frame.size())) {
            return 2;
        }
        std::uint8_t answer[256];
        if (hal::unix_socket::waitFor(fd, POLLIN, deadline) == 0) {
            return 2;
        }
        return ::recv(fd, answer, sizeof(answer), 0) > 0 ? 0 : 2;
    };
    auto clientCall = [&path]() -> int {
        hal::SocketClient nobodys(path, milliseconds(2000));
        hal::Value value;
        return nobodys.get(hal::kSystemObject, hal::Address{sel::kPlugInForBundleId},
                           std::string(driver::kBundleId), value) == st::kNotRunning
                   ? 3
                   : 4;
    };

    ASSERT_EQ(rawCall(), 0);          // the same call of the same user is answered
    EXPECT_EQ(asNobody(rawCall), 1);  // the private folder and socket keep others out
    EXPECT_EQ(asNobody(clientCall), 3);

    // Past the file permissions, the server still checks who is calling.
    ASSERT_EQ(::chmod(driver.directory().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    EXPECT_EQ(asNobody(rawCall), 2);
    EXPECT_EQ(asNobody(clientCall), 3);
    EXPECT_NE(driver.log().find("refused a client of another user"), std::string::npos);
    EXPECT_NE(plugIn(), 0U);
}

// Answers every get arriving on `listenFd` with 42 until `child` exits; the child's exit code.
int serveUntilExit(int listenFd, pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        const auto deadline = Clock::now() + milliseconds(3000);
        std::vector<std::uint8_t> in(4096);
        std::size_t have = 0;
        std::size_t size = 0;
        while (hal::frame::scan({in.data(), have}, size) == hal::frame::Scan::Incomplete &&
               hal::unix_socket::waitFor(fd, POLLIN, deadline) != 0) {
            const ssize_t n = ::recv(fd, in.data() + have, in.size() - have, 0);
            if (n <= 0) {
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        if (const auto request =
                hal::frame::scan({in.data(), have}, size) == hal::frame::Scan::Complete
                    ? hal::wire::decodeRequest({in.data() + hal::frame::kHeaderSize, size})
                    : std::nullopt) {
            hal::wire::Answer answer;
            answer.id = request->id;
            answer.value = std::uint32_t{42};
            std::vector<std::uint8_t> out;
            hal::wire::encodeAnswer(answer, out);
            hal::unix_socket::sendSome(fd, out.data(), out.size());
        }
        ::close(fd);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(ClientChecksTheServer, RefusesAServerOfAnotherUser) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root and a user nobody to act as another user";
    }
    std::string dir = "/tmp/tavrin-foreign.XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const std::string path = dir + "/hal.sock";
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto addr = hal::unix_socket::address(path);
    ASSERT_TRUE(addr);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    ASSERT_EQ(::bind(listenFd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)), 0);
    ASSERT_EQ(::listen(listenFd, 8), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

    // A client in a child process, as `uid`, against root's answering stand-in: 0 if it took
    // the answer.
    auto callAs = [&](uid_t uid, gid_t gid) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) {
                ::_exit(90);
            }
            hal::SocketClient client(path, milliseconds(3000));
            hal::Value value;
            const hal::Status status =
                client.get(hal::kSystemObject, hal::Address{sel::kDeviceForUid},
                           std::string("Tavrin_1"), value);
            ::_exit(status == st::kOk && value == hal::Value{std::uint32_t{42}} ? 0 : 1);
        }
        return serveUntilExit(listenFd, child);
    };
    EXPECT_EQ(callAs(0, 0), 0);                            // its own user's server is believed
    EXPECT_EQ(callAs(nobody->pw_uid, nobody->pw_gid), 1);  // another user's is not
    ::close(listenFd);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::testing
