// The property calls over the stand-in server's socket. Every call is synchronous and bounded:
// it never waits longer than the bound for an answer. A call that gets no answer in time fails
// with 'what': the server said nothing, and one late answer on a busy machine is not a server
// gone. A server that leaves two calls in a row unanswered counts as stalled and is not waited
// for again for a while (calls fail at once), so a stalled server costs a caller polling many
// times a second one bounded wait per hold-off period, not one per call. The server is gone
// ('stop') when it says so: the connection refused or closed, a peer of another user, or no
// answer to the call sent after a whole hold-off either; from then on until it answers again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contract/hal.h"
#include "contract/wire.h"

namespace tavrin::hal {

class SocketClient final : public PropertyCalls {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultBound{100};
    static constexpr std::chrono::milliseconds kHoldOff{1000};

    // Connects lazily, on the first call.
    explicit SocketClient(std::string socketPath, std::chrono::milliseconds bound = kDefaultBound);
    ~SocketClient() override;
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;
    SocketClient(SocketClient&&) = delete;
    SocketClient& operator=(SocketClient&&) = delete;

    Status get(ObjectId object, const Address& address, const std::optional<Value>& qualifier,
               Value& out) override;
    Status set(ObjectId object, const Address& address, const Value& value) override;
    // Every read sent in one write and answered in order: one wait for the server instead of one
    // per read. Each read has the bound a single call has, counted from the answer before it,
    // so a read of a batch goes unanswered only where it would have alone. A batch is one call
    // to the hold-off rule.
    void getMany(std::span<const Read> reads, std::span<ReadResult> results) override;

    // A simulation control of the stand-in server, bounded by `bound` instead of the calls'
    // bound. `result` gets the control's answer (null when it has none).
    Status control(const nlohmann::json& command, nlohmann::json& result,
                   std::chrono::milliseconds bound);

    const std::string& socketPath() const { return path_; }

  private:
    // Broken: the connection failed midway; Garbled: an answer that is not the one due.
    enum class Outcome { Sent, Answered, Timeout, Broken, Garbled, Stale };
    // Given each answer in turn, with its place among the requests.
    using AnswerSink = std::function<void(std::size_t, wire::Answer&&)>;

    Status call(wire::Request& request, wire::Answer& answer, std::chrono::milliseconds bound);
    // Connects, retrying a momentarily full backlog until `deadline`.
    bool open(Clock::time_point deadline);
    void close();
    // The deadline of a call starting now, or nothing while the server is held off.
    std::optional<Clock::time_point> deadlineFrom(std::chrono::milliseconds bound) const;
    std::uint32_t takeId();
    // The client's side of a call that found the server silent.
    void timedOut();
    // What a call that got no answer fails with: 'what', or 'stop' once the server is gone.
    Status unanswered() const;
    // Sends requests (framed one after another, with these ids in order) and gives their answers
    // to `take` as they come, the first under the deadline and each further one within `bound`
    // of the answer before it. A connection kept from an earlier call that turns out stale
    // before any answer is replaced once; a silent server counts toward the hold-off.
    // `answered` counts the answers taken.
    Outcome transact(const std::vector<std::uint8_t>& requests, std::span<const std::uint32_t> ids,
                     Clock::time_point deadline, std::chrono::milliseconds bound,
                     const AnswerSink& take, std::size_t& answered);
    Outcome send(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) const;
    // Receives the next answer's frame into the front of incoming_. `have` counts the bytes
    // there, before and after: what follows the frame is the next answers.
    Outcome receive(Clock::time_point deadline, std::size_t& payloadSize, std::size_t& have);
    Outcome receiveAnswers(std::span<const std::uint32_t> ids, Clock::time_point deadline,
                           std::chrono::milliseconds bound, const AnswerSink& take,
                           std::size_t& answered);

    std::string path_;
    std::chrono::milliseconds bound_;
    int fd_ = -1;
    std::uint32_t nextId_ = 1;
    Clock::time_point quietUntil_{};
    // Calls in a row that reached the server and went unanswered; cleared by the next answer.
    int silentCalls_ = 0;
    std::vector<std::uint8_t> outgoing_;
    std::vector<std::uint8_t> incoming_;
    std::vector<std::uint8_t> batch_;      // a batch's requests, one after another
    std::vector<std::uint32_t> batchIds_;  // their ids
    std::vector<std::size_t> batchReads_;  // and the read each one is
};

}  // namespace tavrin::hal
