// libFuzzer: arbitrary bytes as a stream of frames into the server's request path, minus the
// socket: framing, decoding, and the simulated driver's calls and controls.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "contract/frame.h"
#include "contract/wire.h"
#include "control.h"
#include "sim/simulated_driver.h"

namespace {

namespace wire = tavrin::hal::wire;
namespace frame = tavrin::hal::frame;

// Fixed time: runs are reproducible.
tavrin::sim::SimulatedDriver::Clock::time_point fixedNow() {
    return tavrin::sim::SimulatedDriver::Clock::time_point(std::chrono::seconds(1000));
}

}  // namespace

// The driver and the stall are made anew for each input, so a crash depends on its own bytes alone
// and can be replayed from them. Within one input they are shared, so an early frame can change
// how a later one is answered.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavrin::sim::SimulatedDriver driver(fixedNow);
    tavrin::daemon::Stall stall;
    std::span<const std::uint8_t> rest(data, size);
    std::vector<std::uint8_t> out;
    while (!rest.empty()) {
        std::size_t payload = 0;
        // Without a complete frame there is no telling where the next one would start, so the rest
        // of the input is dropped.
        if (frame::scan(rest, payload) != frame::Scan::Complete) {
            break;
        }
        const auto request = wire::decodeRequest(rest.subspan(frame::kHeaderSize, payload));
        // `rest` moves past the header and payload before the request is checked. A payload that
        // does not decode therefore costs just its own frame, and the `continue` below cannot loop
        // on the same bytes.
        rest = rest.subspan(frame::kHeaderSize + payload);
        if (!request) {
            continue;
        }
        wire::Answer answer;
        answer.id = request->id;
        switch (request->op) {
            case wire::Op::Get: {
                tavrin::hal::Value value;
                answer.status =
                    driver.get(request->object, request->address, request->qualifier, value);
                // A value goes into the answer only with status 0; after a failed get `value` is
                // left out.
                if (answer.status == 0) {
                    answer.value = value;
                }
                break;
            }
            case wire::Op::Set:
                answer.status = driver.set(request->object, request->address, request->value);
                break;
            case wire::Op::Control: {
                // A stall control may set a delay here, but the loop never waits it out.
                auto result = tavrin::daemon::applyControl(driver, request->control, stall);
                answer.status = result.status;
                answer.control = result.result;
                break;
            }
        }
        // Whatever was answered must encode and decode again.
        if (wire::encodeAnswer(answer, out)) {
            std::size_t answerSize = 0;
            if (frame::scan(out, answerSize) != frame::Scan::Complete ||
                !wire::decodeAnswer(std::span(out).subspan(frame::kHeaderSize, answerSize))) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
