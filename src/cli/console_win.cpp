// The console on Windows: the wide command line, and the standard streams
// switched to bytes and UTF-8.
#include "cli/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// CommandLineToArgvW lives in shell32.
#include <shellapi.h>

#include <cstdio>

#include "files/native_path.h"

namespace cleftwise {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i)
        args.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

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

}  // namespace cleftwise
