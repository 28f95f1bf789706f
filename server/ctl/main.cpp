/*
 * Hands the arguments after the program name, the standard streams and the default socket path to
 * run, whose result becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "contract/socket_path.h"
#include "ctl.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tavrin::ctl::run(args, std::cout, std::cerr, tavrin::hal::defaultSocketPath());
}
