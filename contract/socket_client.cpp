#include "contract/socket_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include "contract/frame.h"
#include "contract/unix_socket.h"

namespace tavrin::hal {
namespace {

constexpr std::size_t kReceiveChunk = std::size_t{64} * 1024;
// How long to wait before connecting again when the server's backlog is full.
constexpr std::chrono::milliseconds kConnectRetry{2};
// Unanswered calls in a row after which the server is stalled, and gone.
constexpr int kSilentWhenStalled = 2;
constexpr int kSilentWhenGone = 3;

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

SocketClient::SocketClient(std::string socketPath, std::chrono::milliseconds bound)
    : path_(std::move(socketPath)), bound_(bound) {}

SocketClient::~SocketClient() {
    close();
}

Status SocketClient::get(ObjectId object, const Address& address,
                         const std::optional<Value>& qualifier, Value& out) {
    wire::Request request;
    request.op = wire::Op::Get;
    request.object = object;
    request.address = address;
    request.qualifier = qualifier;
    wire::Answer answer;
    const Status status = call(request, answer, bound_);
    if (status != status::kOk) {
        return status;
    }
    if (!answer.value) {
        return status::kUnspecified;
    }
    out = std::move(*answer.value);
    return status::kOk;
}

Status SocketClient::set(ObjectId object, const Address& address, const Value& value) {
    wire::Request request;
    request.op = wire::Op::Set;
    request.object = object;
    request.address = address;
    request.value = value;
    wire::Answer answer;
    return call(request, answer, bound_);
}

Status SocketClient::control(const nlohmann::json& command, nlohmann::json& result,
                             std::chrono::milliseconds bound) {
    wire::Request request;
    request.op = wire::Op::Control;
    request.control = command;
    wire::Answer answer;
    const Status status = call(request, answer, bound);
    result = std::move(answer.control);
    return status;
}

std::optional<SocketClient::Clock::time_point> SocketClient::deadlineFrom(
    std::chrono::milliseconds bound) const {
    const auto start = Clock::now();
    if (start < quietUntil_) {
        return std::nullopt;
    }
    return start + bound;
}

std::uint32_t SocketClient::takeId() {
    const std::uint32_t id = nextId_++;
    if (nextId_ == 0) {
        nextId_ = 1;
    }
    return id;
}

void SocketClient::timedOut() {
    close();
    // A busy server may answer one call late; silent twice in a row, it is stalled and held off;
    // silent still when asked again after the hold-off, it has answered nothing for longer than
    // a missed call can explain, and is gone.
    silentCalls_ = std::min(silentCalls_ + 1, kSilentWhenGone);
    if (silentCalls_ >= kSilentWhenStalled) {
        quietUntil_ = Clock::now() + kHoldOff;
    }
}

Status SocketClient::unanswered() const {
    return silentCalls_ >= kSilentWhenGone ? status::kNotRunning : status::kUnspecified;
}

Status SocketClient::call(wire::Request& request, wire::Answer& answer,
                          std::chrono::milliseconds bound) {
    const auto deadline = deadlineFrom(bound);
    if (!deadline) {
        return unanswered();
    }
    request.id = takeId();
    if (!wire::encodeRequest(request, outgoing_)) {
        return status::kBadSize;
    }
    std::size_t answered = 0;
    const auto take = [&answer](std::size_t, wire::Answer&& taken) { answer = std::move(taken); };
    switch (transact(outgoing_, {&request.id, 1}, *deadline, bound, take, answered)) {
        case Outcome::Answered:
            return answer.status;
        case Outcome::Garbled:
            return status::kUnspecified;
        case Outcome::Timeout:
            return unanswered();
        default:
            return status::kNotRunning;
    }
}

void SocketClient::getMany(std::span<const Read> reads, std::span<ReadResult> results) {
    const std::size_t count = std::min(reads.size(), results.size());
    results = results.first(count);
    const auto deadline = deadlineFrom(bound_);
    for (ReadResult& result : results) {
        result.status = deadline ? status::kNotRunning : unanswered();
    }
    if (!deadline) {
        return;
    }
    batch_.clear();
    batchIds_.clear();
    batchReads_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        wire::Request request;
        request.id = takeId();
        request.op = wire::Op::Get;
        request.object = reads[i].object;
        request.address = reads[i].address;
        request.qualifier = reads[i].qualifier;
        if (!wire::encodeRequest(request, outgoing_)) {
            results[i].status = status::kBadSize;
            continue;
        }
        batch_.insert(batch_.end(), outgoing_.begin(), outgoing_.end());
        batchIds_.push_back(request.id);
        batchReads_.push_back(i);
    }
    if (batchIds_.empty()) {
        return;
    }
    std::size_t answered = 0;
    const auto take = [this, results](std::size_t k, wire::Answer&& answer) {
        ReadResult& result = results[batchReads_[k]];
        result.status = answer.status;
        if (answer.status == status::kOk) {
            if (answer.value) {
                result.value = std::move(*answer.value);
            } else {
                result.status = status::kUnspecified;
            }
        }
    };
    const Outcome outcome = transact(batch_, batchIds_, *deadline, bound_, take, answered);
    if (outcome == Outcome::Garbled) {
        results[batchReads_[answered]].status = status::kUnspecified;
    } else if (outcome == Outcome::Timeout) {
        for (std::size_t k = answered; k < batchReads_.size(); ++k) {
            results[batchReads_[k]].status = unanswered();
        }
    }
}

SocketClient::Outcome SocketClient::transact(const std::vector<std::uint8_t>& requests,
                                             std::span<const std::uint32_t> ids,
                                             Clock::time_point deadline,
                                             std::chrono::milliseconds bound,
                                             const AnswerSink& take, std::size_t& answered) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = fd_ < 0;
        if (fresh && !open(deadline)) {
            return Outcome::Stale;
        }
        answered = 0;
        Outcome outcome = send(requests, deadline);
        if (outcome == Outcome::Sent) {
            outcome = receiveAnswers(ids, deadline, bound, take, answered);
        }
        switch (outcome) {
            case Outcome::Answered:
                silentCalls_ = 0;
                return outcome;
            case Outcome::Timeout:
                // Some answers came: the server is slow, not yet stalled.
                if (answered > 0) {
                    silentCalls_ = 0;
                }
                timedOut();
                return outcome;
            case Outcome::Stale:
                close();
                if (fresh) {
                    return outcome;
                }
                break;
            case Outcome::Sent:
            case Outcome::Broken:
            case Outcome::Garbled:
                close();
                return outcome;
        }
    }
    return Outcome::Stale;
}

SocketClient::Outcome SocketClient::receiveAnswers(std::span<const std::uint32_t> ids,
                                                   Clock::time_point deadline,
                                                   std::chrono::milliseconds bound,
                                                   const AnswerSink& take, std::size_t& answered) {
    // The server answers a connection's requests in the order they came: the ids in that order
    // tell each answer's request, and a missing or foreign one ends the exchange.
    std::size_t have = 0;
    for (const std::uint32_t id : ids) {
        std::size_t payloadSize = 0;
        const Outcome received = receive(deadline, payloadSize, have);
        if (received != Outcome::Answered) {
            // Hung up between two answers: not a stale connection, but one that broke.
            return received == Outcome::Stale && answered > 0 ? Outcome::Broken : received;
        }
        auto decoded = wire::decodeAnswer(
            std::span<const std::uint8_t>(incoming_.data() + frame::kHeaderSize, payloadSize));
        if (!decoded || decoded->id != id) {
            return Outcome::Garbled;
        }
        take(answered++, std::move(*decoded));
        // The server works through the requests one after another: each answer starts the next
        // one's bound, as if it had been sent alone, so a server slow in every call but within
        // the bound of each leaves no read of a batch unanswered.
        deadline = Clock::now() + bound;
        const std::size_t frameSize = frame::kHeaderSize + payloadSize;
        have -= frameSize;
        std::memmove(incoming_.data(), incoming_.data() + frameSize, have);
    }
    // Every request answered: anything more is not this protocol.
    return have == 0 ? Outcome::Answered : Outcome::Broken;
}

bool SocketClient::open(Clock::time_point deadline) {
    const auto addr = unix_socket::address(path_);
    if (!addr) {
        return false;
    }
    fd_ = unix_socket::makeSocket();
    if (fd_ < 0) {
        return false;
    }
    // A Unix socket connects at once or not at all; a backlog full for a moment (EAGAIN) is
    // tried again until the call's deadline.
    for (;;) {
        const int error = unix_socket::connectTo(fd_, *addr);
        if (error == 0) {
            break;
        }
        if (error != EAGAIN || Clock::now() + kConnectRetry >= deadline) {
            close();
            return false;
        }
        std::this_thread::sleep_for(kConnectRetry);
    }
    // Only a server of this very user may answer for the driver.
    const auto uid = unix_socket::peerUid(fd_);
    if (!uid || *uid != ::geteuid()) {
        close();
        return false;
    }
    return true;
}

void SocketClient::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SocketClient::Outcome SocketClient::send(const std::vector<std::uint8_t>& bytes,
                                         Clock::time_point deadline) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = unix_socket::sendSome(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && wouldBlock(errno)) {
            const short events = unix_socket::waitFor(fd_, POLLOUT, deadline);
            if (events == 0) {
                return Outcome::Timeout;
            }
            if ((events & POLLOUT) == 0) {
                return sent == 0 ? Outcome::Stale : Outcome::Broken;
            }
            continue;
        }
        return sent == 0 ? Outcome::Stale : Outcome::Broken;
    }
    return Outcome::Sent;
}

SocketClient::Outcome SocketClient::receive(Clock::time_point deadline, std::size_t& payloadSize,
                                            std::size_t& have) {
    for (;;) {
        const std::span<const std::uint8_t> got(incoming_.data(), have);
        switch (frame::scan(got, payloadSize)) {
            case frame::Scan::Complete:
                return Outcome::Answered;
            case frame::Scan::Oversized:
                return Outcome::Broken;
            case frame::Scan::Incomplete:
                break;
        }
        const std::size_t wanted =
            have >= frame::kHeaderSize ? frame::kHeaderSize + payloadSize : kReceiveChunk;
        if (incoming_.size() < std::max(wanted, kReceiveChunk)) {
            incoming_.resize(std::max(wanted, kReceiveChunk));
        }
        // The answer is often there already (the server ran while the send switched this
        // thread out): read first, and wait only when nothing has come.
        const ssize_t n = ::recv(fd_, incoming_.data() + have, incoming_.size() - have, 0);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && wouldBlock(errno)) {
            if (unix_socket::waitFor(fd_, POLLIN, deadline) == 0) {
                return Outcome::Timeout;
            }
            continue;
        }
        // Hung up (or failed) before a single byte of the answer: the connection was stale.
        return have == 0 ? Outcome::Stale : Outcome::Broken;
    }
}

}  // namespace tavrin::hal
