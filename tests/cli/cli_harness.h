// Runs the command line in-process and keeps what it printed.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace cleftwise::test {

// The exit code and the texts of standard output and standard error.
struct CliOutcome {
    int code = 0;
    std::string out, err;
    bool operator==(const CliOutcome&) const = default;
};

// RunCli with the given arguments, on a machine with the given number of
// processors (the default of --jobs).
CliOutcome Invoke(const std::vector<std::string>& args, unsigned cores = 1);

// RunCli with the given bytes on standard input (a pipe, or a terminal).
CliOutcome InvokeWithInput(const std::vector<std::string>& args, std::istream& input,
                           bool terminal = false);
CliOutcome InvokeWithInput(const std::vector<std::string>& args, const std::string& input,
                           bool terminal = false);

// Runs the command line with relative paths from inside a folder.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path before_;
};

}  // namespace cleftwise::test
