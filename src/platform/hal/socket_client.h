// The property calls over the stand-in server's socket. Every call is synchronous and bounded:
// it never waits longer than the bound for an answer. One answer that comes too late costs that
// call and nothing else; a server that leaves two calls in a row unanswered counts as stalled and
// is not waited for again for a while (calls answer 'stop' at once), so a stalled server costs a
// caller polling many times a second one bounded wait per hold-off period, not one per call.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/hal/hal.h"
#include "platform/hal/wire.h"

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

    // A simulation control of the stand-in server, bounded by `bound` instead of the calls'
    // bound. `result` gets the control's answer (null when it has none).
    Status control(const nlohmann::json& command, nlohmann::json& result,
                   std::chrono::milliseconds bound);

    const std::string& socketPath() const { return path_; }

  private:
    enum class Outcome { Answered, Timeout, Broken, Stale };

    Status call(wire::Request& request, wire::Answer& answer, std::chrono::milliseconds bound);
    // Connects, retrying a momentarily full backlog until `deadline`.
    bool open(Clock::time_point deadline);
    void close();
    Outcome exchange(const std::vector<std::uint8_t>& frame, Clock::time_point deadline,
                     wire::Answer& answer, Status& status);
    Outcome receive(Clock::time_point deadline, std::size_t& payloadSize);

    std::string path_;
    std::chrono::milliseconds bound_;
    int fd_ = -1;
    std::uint32_t nextId_ = 1;
    std::uint32_t currentId_ = 0;
    Clock::time_point quietUntil_{};
    // The last call that reached the server went unanswered; cleared by the next answer.
    bool unanswered_ = false;
    std::vector<std::uint8_t> outgoing_;
    std::vector<std::uint8_t> incoming_;
};

}  // namespace tavrin::hal
