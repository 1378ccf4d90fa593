#include <algorithm>
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#ifdef SIGPIPE
    // A reader that has gone (| head) makes writing fail, which ends in exit
    // status 3, instead of killing the program silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string> args = cleftwise::CommandLineArguments(argc, argv);
    cleftwise::CliEnvironment environment;
    environment.outIsTerminal = cleftwise::PrepareOutput();
    environment.cores = std::max(1u, std::thread::hardware_concurrency());
    environment.in = &cleftwise::StandardInput();
    environment.inIsTerminal = cleftwise::InputIsTerminal();
    return cleftwise::RunCli(args, std::cout, std::cerr, environment);
}
