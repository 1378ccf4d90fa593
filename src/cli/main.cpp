#include <algorithm>
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define CLEFTWISE_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define CLEFTWISE_ISATTY(fd) ::isatty(fd)
#endif

#include "cli/cli.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#ifdef SIGPIPE
    // A reader that has gone (| head) makes writing fail, which ends in exit
    // status 3, instead of killing the program silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    cleftwise::CliEnvironment environment;
    environment.outIsTerminal = CLEFTWISE_ISATTY(1) != 0;
    environment.cores = std::max(1u, std::thread::hardware_concurrency());
    return cleftwise::RunCli(args, std::cout, std::cerr, environment);
}
