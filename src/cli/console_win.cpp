// The console on Windows: the wide command line, and the standard streams
// switched to bytes and UTF-8.
#include "cli/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// CommandLineToArgvW lives in shell32.
#include <shellapi.h>

#include <climits>
#include <cstdio>

#include "cli/reading_buffer.h"
#include "files/native_path.h"

namespace cleftwise {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    (void)argc;
    (void)argv;
    int count = 0;
    // The whole wide command line is split here; entry 0 is the program's name, so the loop starts
    // at 1, and a failed split (nullptr) leaves the list empty.
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i)
        args.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

// Standard input is switched to bytes before the check, so later reads see no "\r\n" translation
// whichever function is called first.
bool InputIsTerminal() {
    (void)::_setmode(::_fileno(stdin), _O_BINARY);
    return ::_isatty(::_fileno(stdin)) != 0;
}

std::istream& StandardInput() {
    // Bytes as they are: no "\r\n" translation.
    (void)::_setmode(0, _O_BINARY);
    static ReadingBuffer buffer(
        [](char* data, std::size_t size) -> long long {
            // _read takes an unsigned count and reports an int, so a request above INT_MAX is cut
            // down; the smaller count comes back as a short read.
            const unsigned ask = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
            return ::_read(0, data, ask);
        },
        "standard input");
    static std::istream in(&buffer);
    return in;
}

bool InputWaits() {
    // Only a pipe is asked: anything else is taken as never waiting.
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD ready = 0;
    // ready is the count of bytes waiting in the pipe; a failed peek counts as not waiting, so the
    // next read goes ahead and reports the end or the error.
    return ::GetFileType(in) == FILE_TYPE_PIPE &&
           ::PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr) && ready == 0;
}

namespace {

WritingBuffer& OutputBuffer() {
    static WritingBuffer buffer([](const char* data, std::size_t size) -> long long {
        // Clamped as for reading; the writing buffer's drain loop sends the rest in the next call.
        const unsigned ask = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
        return ::_write(1, data, ask);
    });
    return buffer;
}

}  // namespace

std::ostream& StandardOutput() {
    static std::ostream out(&OutputBuffer());
    return out;
}

int StandardOutputFailure() {
    return OutputBuffer().failure();
}

std::ostream& StandardError() {
    static WritingBuffer buffer([](const char* data, std::size_t size) -> long long {
        const unsigned ask = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
        return ::_write(2, data, ask);
    });
    static std::ostream err(&buffer);
    return err;
}

bool PrepareOutput() {
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
    if (::_isatty(::_fileno(stdout)) == 0)
        return false;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // _isatty is true for any character device; only a console answers GetConsoleMode, and colours
    // count only when escape processing could be switched on.
    return ::GetConsoleMode(out, &mode) &&
           ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace cleftwise
