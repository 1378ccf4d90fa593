#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#ifdef SIGPIPE
    // A reader that has gone (| head) makes writing fail, which ends in exit
    // status 3, instead of killing the program silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    return cleftwise::RunCli(args, std::cout, std::cerr);
}
