// tavrin-driverd's loop: one thread, one poll, many clients. Every client has its own buffers and
// is served one request at a time, in order, each answered; a client that sends garbage, too
// much or nothing at all loses only its own connection. Clients take turns: one request each per
// round, so a busy client cannot starve a quiet one. Memory per client follows what it has sent,
// within one request and one answer. Nothing in the loop blocks: a stall delays answers by
// parking the requests with a due time, and saves of the state happen between polls.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "contract/wire.h"
#include "control.h"
#include "core/driver.h"
#include "core/log.h"
#include "listener.h"
#include "state_keeper.h"

namespace tavrin::daemon {

class Server {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxClients = 256;
    // A client that starts a message and does not finish it within this time is dropped.
    static constexpr std::chrono::seconds kPartialMessageLimit{10};
    // A connection that never sends a request is dropped after this long; when every slot is
    // taken, the longest-idle connection makes room for a new one.
    static constexpr std::chrono::seconds kSilentLimit{120};

    // `listenFd` comes from an open Listener; the server does not own it.
    Server(core::Driver& driver, StateKeeper& state, int listenFd, core::Log& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    Server(Server&&) = delete;
    Server& operator=(Server&&) = delete;

    // Serves until `wakeFd` becomes readable (the signal handler writes to it).
    void run(int wakeFd);

    std::size_t clientCount() const { return clients_.size(); }

  private:
    struct Client {
        int fd = -1;
        std::vector<std::uint8_t> in;
        std::size_t inHave = 0;
        std::vector<std::uint8_t> out;
        std::size_t outSent = 0;
        bool waiting = false;  // a request of this client is held by a stall
        std::optional<Clock::time_point> partialSince;
        Clock::time_point lastActive;   // connected, or last sent a byte
        bool sentWholeRequest = false;  // has sent a whole request
        bool closed = false;
    };
    struct StalledRequest {
        std::uint64_t client = 0;
        hal::wire::Request request;
        Clock::time_point due;
    };

    void accept();
    void readFrom(Client& client);
    void writeTo(Client& client);
    // Serves the complete requests in the client's buffer while it is free to serve them, up to
    // one round's share, and sends their answers together.
    void advance(std::uint64_t id, Client& client);
    // The client has a whole request buffered and nothing in the way of serving it.
    static bool ready(const Client& client);
    void makeRoom();
    void handle(std::uint64_t id, Client& client, std::span<const std::uint8_t> payload);
    hal::wire::Answer execute(const hal::wire::Request& request);
    // Adds the answer to what the client is sent next; writeTo sends it.
    void queueAnswer(Client& client, const hal::wire::Answer& answer);
    void releaseStalled(Clock::time_point now);
    std::optional<Clock::time_point> nextDeadline() const;
    void dropExpired(Clock::time_point now);
    void close(Client& client);

    core::Driver& driver_;
    StateKeeper& state_;
    int listenFd_;
    core::Log& log_;
    std::map<std::uint64_t, Client> clients_;
    std::uint64_t nextClient_ = 1;
    std::deque<StalledRequest> stalled_;
    Stall stall_;
    std::uint64_t stallCalls_ = 0;           // property calls since the stall began
    std::vector<std::uint8_t> answerFrame_;  // an answer on its way into a client's queue
};

}  // namespace tavrin::daemon
