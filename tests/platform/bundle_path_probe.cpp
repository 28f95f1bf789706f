// Stands in for the application in the bundle path test: says it runs (FOLDER/ready), waits for
// FOLDER/go, by which time the test has replaced or removed its file, then writes the bundle path
// it finds to FOLDER/path.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/bundle_path.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        return 2;
    }
    const fs::path folder = argv[1];
    std::ofstream(folder / "ready") << "ready";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(folder / "go")) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(folder / "path") << tavrin::platform::bundlePath();
    return 0;
}
