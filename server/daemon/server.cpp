#include "server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "contract/frame.h"
#include "contract/unix_socket.h"
#include "control.h"

namespace tavrin::daemon {
namespace {

namespace frame = hal::frame;
namespace wire = hal::wire;

// Most requests fit in this; buffers grow for a larger frame and shrink back afterwards.
constexpr std::size_t kSmallBuffer = 4096;
constexpr std::size_t kKeepBuffer = std::size_t{64} * 1024;
// A round serves a client's first complete request and, of the requests it sent together
// with it, as many more as fit these shares: a panel's batch of reads is answered in one
// round and one write, and no client's stream holds the others up for longer than that.
constexpr std::size_t kRoundRequestBytes = 4096;
constexpr std::size_t kRoundAnswerBytes = std::size_t{32} * 1024;
// The poll set: the stop pipe, the listening socket, the driver's events, then the clients.
constexpr std::size_t kFirstClient = 3;

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

int pollTimeout(std::optional<Server::Clock::time_point> deadline) {
    using namespace std::chrono;
    if (!deadline) {
        return -1;
    }
    // Compared before subtracting: a deadline may be the earliest time there is ("due now").
    const auto now = Server::Clock::now();
    if (*deadline <= now) {
        return 0;
    }
    const auto left = *deadline - now;
    const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

}  // namespace

Server::Server(core::Driver& driver, StateKeeper& state, int listenFd, core::Log& log)
    : driver_(driver), state_(state), listenFd_(listenFd), log_(log) {}

Server::~Server() {
    for (auto& [id, client] : clients_) {
        close(client);
    }
}

void Server::run(int wakeFd) {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        // The driver's own events (-1, ignored by poll, when it has none).
        fds.push_back({driver_.eventFd(), POLLIN, 0});
        for (const auto& [id, client] : clients_) {
            // One request at a time: read the next only when the last answer has left.
            short events = 0;
            if (client.outSent < client.out.size()) {
                events = POLLOUT;
            } else if (!client.waiting) {
                events = POLLIN;
            }
            fds.push_back({client.fd, events, 0});
            ids.push_back(id);
        }
        // A request already buffered is served in the next round, without waiting.
        const bool backlog = std::any_of(clients_.begin(), clients_.end(),
                                         [](const auto& entry) { return ready(entry.second); });
        const int n = ::poll(fds.data(), fds.size(), backlog ? 0 : pollTimeout(nextDeadline()));
        if (n < 0 && errno != EINTR) {
            log_.error(std::string("poll: ") + std::strerror(errno));
            return;
        }
        // Even when nothing arrived, clients with a request already buffered take their turn.
        if (n >= 0) {
            if (fds[0].revents != 0) {
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                accept();
            }
            for (std::size_t k = 0; k < ids.size(); ++k) {
                const short revents = fds[k + kFirstClient].revents;
                const auto found = clients_.find(ids[k]);
                if (found == clients_.end() || found->second.closed) {
                    continue;  // made room for a newcomer this round
                }
                Client& client = found->second;
                if (revents == 0) {
                    advance(ids[k], client);  // a request that was already here
                    continue;
                }
                if ((revents & POLLOUT) != 0) {
                    writeTo(client);
                }
                if ((revents & POLLIN) != 0) {
                    readFrom(client);
                } else if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                    close(client);  // gone while it was waiting for an answer
                }
                advance(ids[k], client);
            }
        }
        const auto now = Clock::now();
        // Every round: what requests changed may have work for the driver, and its events may
        // be due without its descriptor waking us.
        driver_.serviceEvents();
        releaseStalled(now);
        state_.tick(now);
        dropExpired(now);
        std::erase_if(clients_, [](const auto& entry) { return entry.second.closed; });
    }
}

void Server::accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // drained (or out of descriptors: the rest wait in the backlog)
        }
        // The driver answers only to its own user.
        const auto uid = hal::unix_socket::peerUid(fd);
        if (!uid || *uid != ::geteuid()) {
            log_.warning("refused a client of another user (uid " +
                         (uid ? std::to_string(*uid) : std::string("unknown")) + ")");
            ::close(fd);
            continue;
        }
        if (clients_.size() >= kMaxClients) {
            makeRoom();
        }
        Client client;
        client.fd = fd;
        client.lastActive = Clock::now();
        clients_.emplace(nextClient_++, std::move(client));
    }
}

void Server::readFrom(Client& client) {
    for (;;) {
        std::size_t payload = 0;
        const auto scan =
            frame::scan({client.in.data(), client.inHave}, payload, frame::kMaxRequestPayload);
        if (scan == frame::Scan::Oversized) {
            close(client);  // a length no request may have: nothing after it can be trusted
            return;
        }
        if (scan == frame::Scan::Complete) {
            return;
        }
        // A chunk at a time, and no further than the end of this request once its length is
        // known: memory follows what arrived, not what was announced.
        std::size_t want = client.inHave + kSmallBuffer;
        if (client.inHave >= frame::kHeaderSize) {
            want = std::min(want, frame::kHeaderSize + payload);
        }
        if (client.in.size() < want) {
            client.in.resize(want);
        }
        const ssize_t n =
            ::recv(client.fd, client.in.data() + client.inHave, want - client.inHave, 0);
        if (n > 0) {
            const auto now = Clock::now();
            if (client.inHave == 0) {
                client.partialSince = now;
            }
            client.lastActive = now;
            client.inHave += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && wouldBlock(errno)) {
            return;
        }
        close(client);  // hung up, or failed
        return;
    }
}

void Server::writeTo(Client& client) {
    while (client.outSent < client.out.size()) {
        const ssize_t n = hal::unix_socket::sendSome(client.fd, client.out.data() + client.outSent,
                                                     client.out.size() - client.outSent);
        if (n > 0) {
            client.outSent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && wouldBlock(errno)) {
            return;
        }
        close(client);
        return;
    }
    client.out.clear();
    client.outSent = 0;
    if (client.out.capacity() > kKeepBuffer) {
        client.out.shrink_to_fit();
    }
}

void Server::advance(std::uint64_t id, Client& client) {
    if (client.closed || client.waiting || client.outSent < client.out.size()) {
        return;
    }
    std::size_t taken = 0;
    while (!client.closed && !client.waiting && taken < kRoundRequestBytes &&
           client.out.size() < kRoundAnswerBytes) {
        std::size_t payload = 0;
        if (frame::scan({client.in.data(), client.inHave}, payload) != frame::Scan::Complete) {
            break;
        }
        client.sentWholeRequest = true;
        handle(id, client, {client.in.data() + frame::kHeaderSize, payload});
        // What came after this request (a client may send several at once) is served in turn.
        const std::size_t used = frame::kHeaderSize + payload;
        std::copy(client.in.begin() + static_cast<std::ptrdiff_t>(used),
                  client.in.begin() + static_cast<std::ptrdiff_t>(client.inHave),
                  client.in.begin());
        client.inHave -= used;
        taken += used;
    }
    if (taken == 0) {
        return;
    }
    if (client.inHave == 0) {
        client.partialSince.reset();
    } else {
        client.partialSince = Clock::now();
    }
    if (client.in.size() > kKeepBuffer && client.inHave <= kSmallBuffer) {
        client.in.resize(kSmallBuffer);
        client.in.shrink_to_fit();
    }
    writeTo(client);  // usually leaves at once, saving a trip through poll
}

bool Server::ready(const Client& client) {
    std::size_t payload = 0;
    return !client.closed && !client.waiting && client.outSent >= client.out.size() &&
           frame::scan({client.in.data(), client.inHave}, payload, frame::kMaxRequestPayload) ==
               frame::Scan::Complete;
}

void Server::makeRoom() {
    Client* idlest = nullptr;
    for (auto& [id, client] : clients_) {
        if (!client.closed && (idlest == nullptr || client.lastActive < idlest->lastActive)) {
            idlest = &client;
        }
    }
    if (idlest != nullptr) {
        close(*idlest);
    }
}

void Server::handle(std::uint64_t id, Client& client, std::span<const std::uint8_t> payload) {
    auto request = wire::decodeRequest(payload);
    if (!request) {
        // Well framed but not a request: say so, and keep serving this client.
        queueAnswer(client, wire::Answer{0, hal::status::kUnspecified, std::nullopt, {}});
        return;
    }
    // A stalled driver answers property calls late; the simulation controls stay prompt, so
    // that a stall can always be ended.
    if (request->op != wire::Op::Control && stall_.delay.count() > 0 &&
        ++stallCalls_ % stall_.every == 0) {
        stalled_.push_back(StalledRequest{id, std::move(*request), Clock::now() + stall_.delay});
        client.waiting = true;
        return;
    }
    queueAnswer(client, execute(*request));
}

wire::Answer Server::execute(const wire::Request& request) {
    wire::Answer answer;
    answer.id = request.id;
    switch (request.op) {
        case wire::Op::Get: {
            hal::Value value;
            answer.status = driver_.get(request.object, request.address, request.qualifier, value);
            if (answer.status == hal::status::kOk) {
                answer.value = std::move(value);
            }
            break;
        }
        case wire::Op::Set:
            answer.status = driver_.set(request.object, request.address, request.value);
            break;
        case wire::Op::Control: {
            const auto before = stall_.delay;
            ControlResult result = applyControl(driver_, request.control, stall_);
            answer.status = result.status;
            answer.control = std::move(result.result);
            if (stall_.delay != before) {
                stallCalls_ = 0;
            }
            // The state says whether its last changes are on disk: the driver holds them only
            // in memory, and a set's answer says only that the driver took them.
            if (answer.status == hal::status::kOk && answer.control.is_object() &&
                request.control.is_object() &&
                request.control.value("cmd", std::string()) == "state") {
                answer.control["stateFile"] = state_.describe();
            }
            if (before.count() > 0 && stall_.delay.count() == 0) {
                // The stall is over: what it held is answered now, in arrival order.
                for (StalledRequest& stalled : stalled_) {
                    stalled.due = Clock::time_point::min();
                }
            }
            break;
        }
    }
    return answer;
}

void Server::queueAnswer(Client& client, const wire::Answer& answer) {
    if (client.closed) {
        return;
    }
    if (!wire::encodeAnswer(answer, answerFrame_) &&
        !wire::encodeAnswer(wire::Answer{answer.id, hal::status::kBadSize, std::nullopt, {}},
                            answerFrame_)) {
        close(client);
        return;
    }
    if (client.out.empty()) {
        client.out.swap(answerFrame_);
        client.outSent = 0;
    } else {
        client.out.insert(client.out.end(), answerFrame_.begin(), answerFrame_.end());
    }
}

void Server::releaseStalled(Clock::time_point now) {
    // Taken out first: answering may let a client's next request join the queue.
    std::vector<StalledRequest> due;
    for (auto it = stalled_.begin(); it != stalled_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = stalled_.erase(it);
        } else {
            ++it;
        }
    }
    for (const StalledRequest& stalled : due) {
        // The driver does the work even when the caller has given up waiting for it.
        const wire::Answer answer = execute(stalled.request);
        const auto found = clients_.find(stalled.client);
        if (found != clients_.end() && !found->second.closed) {
            found->second.waiting = false;
            queueAnswer(found->second, answer);
            writeTo(found->second);
            advance(stalled.client, found->second);
        }
    }
}

std::optional<Server::Clock::time_point> Server::nextDeadline() const {
    std::optional<Clock::time_point> next = state_.due();
    const auto consider = [&next](Clock::time_point t) {
        if (!next || t < *next) {
            next = t;
        }
    };
    if (const auto driverWake = driver_.wakeAt()) {
        consider(*driverWake);
    }
    for (const StalledRequest& stalled : stalled_) {
        consider(stalled.due);
    }
    for (const auto& [id, client] : clients_) {
        if (client.partialSince) {
            consider(*client.partialSince + kPartialMessageLimit);
        }
        if (!client.sentWholeRequest) {
            consider(client.lastActive + kSilentLimit);
        }
    }
    return next;
}

void Server::dropExpired(Clock::time_point now) {
    for (auto& [id, client] : clients_) {
        const bool stuck = client.partialSince && now - *client.partialSince > kPartialMessageLimit;
        const bool silent = !client.sentWholeRequest && now - client.lastActive > kSilentLimit;
        if (!client.closed && (stuck || silent)) {
            close(client);
        }
    }
}

void Server::close(Client& client) {
    if (!client.closed) {
        ::close(client.fd);
        client.closed = true;
        client.fd = -1;
        client.waiting = false;
    }
}

}  // namespace tavrin::daemon
