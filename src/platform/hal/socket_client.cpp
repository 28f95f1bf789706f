#include "platform/hal/socket_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include "platform/hal/frame.h"
#include "platform/hal/unix_socket.h"

namespace tavrin::hal {
namespace {

constexpr std::size_t kReceiveChunk = std::size_t{64} * 1024;
// How long to wait before connecting again when the server's backlog is full.
constexpr std::chrono::milliseconds kConnectRetry{2};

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
    // A busy server may answer one call late; silent twice in a row, it is stalled.
    if (unanswered_) {
        quietUntil_ = Clock::now() + kHoldOff;
    }
    unanswered_ = true;
}

Status SocketClient::call(wire::Request& request, wire::Answer& answer,
                          std::chrono::milliseconds bound) {
    const auto deadline = deadlineFrom(bound);
    if (!deadline) {
        return status::kNotRunning;
    }
    currentId_ = takeId();
    request.id = currentId_;
    if (!wire::encodeRequest(request, outgoing_)) {
        return status::kBadSize;
    }
    // A connection kept from an earlier call may have outlived its server (a restart): the send
    // fails or the answer ends before its first byte, and then one more try on a fresh
    // connection, within the same deadline.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = fd_ < 0;
        if (fresh && !open(*deadline)) {
            return status::kNotRunning;
        }
        Status status = status::kNotRunning;
        switch (exchange(outgoing_, *deadline, answer, status)) {
            case Outcome::Answered:
                unanswered_ = false;
                return status;
            case Outcome::Timeout:
                timedOut();
                return status::kNotRunning;
            case Outcome::Stale:
                close();
                if (fresh) {
                    return status::kNotRunning;
                }
                break;
            case Outcome::Sent:
            case Outcome::Broken:
                close();
                return status;
        }
    }
    return status::kNotRunning;
}

void SocketClient::getMany(std::span<const Read> reads, std::span<ReadResult> results) {
    const std::size_t count = std::min(reads.size(), results.size());
    results = results.first(count);
    for (ReadResult& result : results) {
        result.status = status::kNotRunning;
    }
    const auto deadline = deadlineFrom(bound_);
    if (count == 0 || !deadline) {
        return;
    }
    // The server answers a connection's requests in the order they came: ids in that order
    // tell each answer's read, and a missing or foreign one ends the batch.
    batch_.clear();
    batchIds_.assign(count, 0);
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
        batchIds_[i] = request.id;
        batch_.insert(batch_.end(), outgoing_.begin(), outgoing_.end());
    }
    if (batch_.empty()) {
        return;
    }
    // As for one call: a kept connection found stale before any answer is tried once afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = fd_ < 0;
        if (fresh && !open(*deadline)) {
            return;
        }
        std::size_t answered = 0;
        Outcome outcome = send(batch_, *deadline);
        if (outcome == Outcome::Sent) {
            outcome = receiveAll(results, *deadline, answered);
        }
        switch (outcome) {
            case Outcome::Answered:
                unanswered_ = false;
                return;
            case Outcome::Timeout:
                if (answered > 0) {
                    unanswered_ = false;
                }
                timedOut();
                return;
            case Outcome::Stale:
                close();
                if (fresh || answered > 0) {
                    return;
                }
                break;
            case Outcome::Sent:
            case Outcome::Broken:
                close();
                return;
        }
    }
}

SocketClient::Outcome SocketClient::receiveAll(std::span<ReadResult> results,
                                               Clock::time_point deadline, std::size_t& answered) {
    std::size_t have = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (batchIds_[i] == 0) {
            continue;
        }
        std::size_t payloadSize = 0;
        const Outcome received = receive(deadline, payloadSize, have);
        if (received != Outcome::Answered) {
            // Hung up between two answers: not a stale connection, but one that broke.
            return received == Outcome::Stale && answered > 0 ? Outcome::Broken : received;
        }
        const std::size_t frameSize = frame::kHeaderSize + payloadSize;
        auto decoded = wire::decodeAnswer(
            std::span<const std::uint8_t>(incoming_.data() + frame::kHeaderSize, payloadSize));
        if (!decoded || decoded->id != batchIds_[i]) {
            results[i].status = status::kUnspecified;
            return Outcome::Broken;
        }
        results[i].status = decoded->status;
        if (decoded->status == status::kOk) {
            if (decoded->value) {
                results[i].value = std::move(*decoded->value);
            } else {
                results[i].status = status::kUnspecified;
            }
        }
        ++answered;
        have -= frameSize;
        std::memmove(incoming_.data(), incoming_.data() + frameSize, have);
    }
    // Every read answered: anything more is not this protocol.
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

SocketClient::Outcome SocketClient::exchange(const std::vector<std::uint8_t>& frame,
                                             Clock::time_point deadline, wire::Answer& answer,
                                             Status& status) {
    const Outcome sent = send(frame, deadline);
    if (sent != Outcome::Sent) {
        return sent;
    }
    std::size_t payloadSize = 0;
    std::size_t have = 0;
    const Outcome received = receive(deadline, payloadSize, have);
    if (received != Outcome::Answered) {
        return received;
    }
    // One request, one answer: anything more is not this protocol.
    if (have != frame::kHeaderSize + payloadSize) {
        return Outcome::Broken;
    }
    auto decoded = wire::decodeAnswer(
        std::span<const std::uint8_t>(incoming_.data() + frame::kHeaderSize, payloadSize));
    if (!decoded || decoded->id != currentId_) {
        status = status::kUnspecified;
        return Outcome::Broken;
    }
    answer = std::move(*decoded);
    status = answer.status;
    return Outcome::Answered;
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
