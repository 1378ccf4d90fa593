/*
 * Supplies cleftwise-cli's texts about its own use from fixed pieces: the usage lines alone, the
 * --help text and a usage error. HelpText joins the pieces in a fixed order (usage lines, a blank
 * line, the introduction, the option list from OptionsHelp, the exit codes), so each piece is
 * written to sit against its neighbours. UsageError hands the reason and the pointer to --help to
 * Say in a single call and gives the bad-input exit code.
 */
#include "cli/cli_usage.h"

#include <ostream>

#include "cli/cli.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"

namespace cleftwise {

namespace {

// Four forms: results into a folder, in place, names taken from a list, and filter mode between
// redirections; printed alone by UsageLines and at the head of HelpText.
constexpr std::string_view kUsage =
    "Usage: cleftwise-cli --start X --end Y --out DIR [--replace T]\n"
    "                     [--remove-markers] [--line-break] [--folder DIR]...\n"
    "                     [--ext EXT] [--keep-tree] [--keep-times]\n"
    "                     [--dry-run | --diff] [--jobs N] [--quiet] [--] FILE...\n"
    "       cleftwise-cli --start X --end Y --in-place [--backup SUFFIX] [options]\n"
    "                     FILE...\n"
    "       cleftwise-cli --start X --end Y [options] --files-from FILE|- [-0] ...\n"
    "       cleftwise-cli --start X --end Y [options] < INPUT > OUTPUT\n";

// Ends in a newline for printing alone; UsageError strips that newline before passing the text on.
constexpr std::string_view kTryHelp = "Try 'cleftwise-cli --help' for more information.\n";

// Ends with "Options:\n" because HelpText puts the option list straight after it.
constexpr std::string_view kHelpIntro =
    "Removes the text between a start marker X and the next end marker Y in every\n"
    "FILE and writes each result under the same name into the folder DIR.\n"
    "With no FILE, --folder or --files-from, and neither --out nor --in-place, it\n"
    "reads standard input (not a terminal) and writes the result to standard\n"
    "output. Before --, every word that begins with - is an option.\n"
    "\n"
    "Options:\n";

// Its leading blank line parts the exit codes from the option list before it.
constexpr std::string_view kHelpEnd =
    "\n"
    "Exit codes:\n"
    "  0    every file held the markers (or there was no file to work on)\n"
    "  1    some file had a 64 KiB part without both markers: such a part is\n"
    "       left as it was, other parts of the file may still have changed\n"
    "       (--verbose names the parts)\n"
    "  2    bad input or usage; nothing was read or written\n"
    "  3    an error was printed: a file, standard input or a --files-from list\n"
    "       could not be read, a file could not be written, a file was not\n"
    "       written since its result would replace another file's result or a\n"
    "       later file, or standard output could not be written\n"
    "  141  standard output's reader has gone (| head): the rest is not printed\n"
    "\n"
    "A result replaces its file only when complete; links are written through.\n"
    "Standard output carries results only: the filtered text, the diff, the dry\n"
    "run's lines. Messages go to standard error, one \"cleftwise-cli: \" line\n"
    "each: a file without the markers, an error (with --verbose also where it\n"
    "happened), and after a run over files a summary: the files written, the\n"
    "replacements, the files without the markers, the errors, and what the\n"
    "folder walk, the filters and --skip-binary left out. In filter mode only\n"
    "errors are printed.\n"
    "Colours: NO_COLOR (set to any text) or TERM=dumb turn --color=auto off.\n"
    "Memory: one 64 KiB chunk and the texts removed so far, of which at most\n"
    "64 MiB stay in memory (the rest go to an unnamed temporary file in TMPDIR,\n"
    "else /tmp), with about 25 bytes for each distinct text.\n"
    "\n"
    "See cleftwise-cli(1) for examples.\n";

}  // namespace

std::string_view UsageLines() {
    return kUsage;
}

std::string HelpText() {
    std::string text(kUsage);
    text += '\n';
    text += kHelpIntro;
    text += OptionsHelp();
    text += kHelpEnd;
    return text;
}

int UsageError(std::ostream& err, const std::string& why) {
    std::string text = why + "\n";
    // The reason, a line break, then the hint without its own final newline: Say gets both lines
    // as one text, which keeps them in one write.
    text += kTryHelp.substr(0, kTryHelp.size() - 1);
    Say(err, text);
    // kExitBadInput, which the help text lists as exit code 2.
    return static_cast<int>(kExitBadInput);
}

}  // namespace cleftwise
