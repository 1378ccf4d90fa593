// What cleftwise-cli takes from the platform before it runs: its arguments
// and its standard streams. One file per platform: console_posix.cpp,
// console_win.cpp.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace cleftwise {

// The arguments after the program's name. On Windows they are read as
// UTF-8 from the wide command line (argc and argv are not used), so that a
// name that the ANSI code page can't spell arrives whole.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard input is read as bytes, like any file (on Windows: no "\r\n"
// translation). True when it is a terminal.
bool InputIsTerminal();

// Standard input as a stream of bytes, read unbuffered by the C library. A
// read that fails throws ReadError (cli/reading_buffer.h): it is never taken
// as the end of the input. A standard input that was closed when the program
// started fails every read ("it is closed"), and no file opened later takes
// its place.
std::istream& StandardInput();

// True when a read of standard input would wait now, since nothing has
// arrived (a pipe fed now and then); false when data or its end is there.
bool InputWaits();

// Standard output as a stream of bytes, written with the system's own
// calls, so that the reason a write failed is known:
// StandardOutputFailure() gives its errno (EPIPE: the reader has gone),
// or 0 while every write has succeeded.
std::ostream& StandardOutput();
int StandardOutputFailure();

// Standard error, written with the system's own calls: what is put into it
// goes out at each flush, in one write when it fits the buffer (64 KiB), so
// that a message line flushed whole is never split among the lines of
// other programs writing to the same place.
std::ostream& StandardError();

// Output is UTF-8 bytes with "\n" line ends on every platform (on Windows:
// no translation to "\r\n", and a console shows UTF-8). True when standard
// output is a terminal that shows colours (a Windows console needs its
// escape sequences switched on; false when they can't be).
bool PrepareOutput();

}  // namespace cleftwise
