#include <algorithm>
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// CommandLineToArgvW lives in shell32.
#include <shellapi.h>

#include "files/native_path.h"
#else
#include <unistd.h>
#endif

#include "cli/cli.h"

namespace {

#ifdef _WIN32

// The arguments as UTF-8, from the wide command line: a name that the ANSI
// code page can't spell arrives whole.
std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i)
        args.push_back(cleftwise::Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

// Output is UTF-8 bytes with "\n" line ends, as on Linux: no translation to
// "\r\n", and a console shows UTF-8. On a console, colours need its escape
// sequences switched on; false when they can't be.
// Standard input is read as bytes, like any file: no "\r\n" translation.
bool InputIsTerminal() {
    (void)::_setmode(::_fileno(stdin), _O_BINARY);
    return ::_isatty(::_fileno(stdin)) != 0;
}

bool PrepareOutput() {
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
    if (::_isatty(::_fileno(stdout)) == 0)
        return false;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return ::GetConsoleMode(out, &mode) &&
           ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

#else

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool InputIsTerminal() {
    return ::isatty(0) != 0;
}

bool PrepareOutput() {
    return ::isatty(1) != 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#ifdef SIGPIPE
    // A reader that has gone (| head) makes writing fail, which ends in exit
    // status 3, instead of killing the program silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const std::vector<std::string> args = Arguments();
#else
    const std::vector<std::string> args = Arguments(argc, argv);
#endif
    cleftwise::CliEnvironment environment;
    environment.outIsTerminal = PrepareOutput();
    environment.cores = std::max(1u, std::thread::hardware_concurrency());
    environment.in = &std::cin;
    environment.inIsTerminal = InputIsTerminal();
    return cleftwise::RunCli(args, std::cout, std::cerr, environment);
}
