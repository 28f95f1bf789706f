// A real tavrin-driverd per test and a client on its socket.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "contract/properties.h"
#include "contract/socket_client.h"
#include "driver_process.h"

namespace tavrin::testing {

inline constexpr std::chrono::milliseconds kRoomyBound{5000};

class ServerTest : public ::testing::Test {
  protected:
    // The fatal assertion returns before client is created, and GoogleTest then skips the test
    // body, so no test runs with a null client.
    void SetUp() override {
        ASSERT_TRUE(driver.ready()) << driver.log();
        // A roomy bound: these tests are about answers, not time, and run on loaded machines.
        client = std::make_unique<hal::SocketClient>(driver.socketPath(), kRoomyBound);
    }

    hal::Status get(hal::ObjectId object, std::uint32_t selector, hal::Value& out,
                    std::optional<hal::Value> qualifier = std::nullopt) {
        return client->get(object, hal::Address{selector}, qualifier, out);
    }

    // The expectations here are non-fatal, so a failed lookup is recorded and the test goes on
    // with kUnknownObject. The same id comes back when the answer holds another type than a 32-bit
    // id.
    hal::ObjectId lookup(std::uint32_t selector, const std::string& qualifier) {
        hal::Value found;
        EXPECT_EQ(get(hal::kSystemObject, selector, found, qualifier), hal::status::kOk);
        const auto* id = std::get_if<std::uint32_t>(&found);
        return id != nullptr ? *id : hal::kUnknownObject;
    }
    hal::ObjectId plugIn() {
        return lookup(driver::selector::kPlugInForBundleId, driver::kBundleId);
    }
    hal::ObjectId device(int channel) {
        return lookup(driver::selector::kDeviceForUid, "Tavrin_" + std::to_string(channel));
    }

    // Declared before client so that the socket path exists when SetUp connects and so that the
    // client, destroyed in reverse order, goes away first.
    DriverProcess driver;
    std::unique_ptr<hal::SocketClient> client;
};

}  // namespace tavrin::testing
