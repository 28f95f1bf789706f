#include <iostream>
#include <string>
#include <vector>

#include "ctl.h"
#include "platform/hal/socket_path.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tavrin::ctl::run(args, std::cout, std::cerr, tavrin::hal::defaultSocketPath());
}
