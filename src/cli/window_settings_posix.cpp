// The window's settings on Linux and other Unix systems: the INI file that
// the window's settings library keeps. Read line by line; the keys read here
// ("Recent1" …) hold plain ASCII, which the file keeps as it is.
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "cli/recent_sets_option.h"
#include "services/settings_keys.h"

namespace cleftwise {

namespace {

class IniSettings final : public SettingsStore {
public:
    explicit IniSettings(const std::string& file) {
        // A missing or unreadable file leaves the loop without a single line, so every read then
        // returns nullopt.
        std::ifstream in(file, std::ios::binary);
        std::string group = "[";
        group += key::kGroup;
        group += ']';
        bool inGroup = false;
        for (std::string line; std::getline(in, line);) {
            // Drops a trailing carriage return, so a file with CRLF line ends still matches the
            // group header exactly.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Any bracketed line switches groups, so only key lines between this group's header
            // and the next header are kept.
            if (line.starts_with('[')) {
                inGroup = line == group;
                continue;
            }
            const auto equals = line.find('=');
            // Splits at the first '=', so a value may itself hold '='; a repeated key keeps its
            // last value.
            if (inGroup && equals != std::string::npos)
                values_[Trimmed(line.substr(0, equals))] = Trimmed(line.substr(equals + 1));
        }
    }
    std::optional<std::string> read(const std::string& key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void write(const std::string&, const std::string&) override {}

private:
    // Strips spaces only, not tabs; for example "  a b " gives "a b", and an all-space text gives
    // an empty string.
    static std::string Trimmed(const std::string& text) {
        const auto first = text.find_first_not_of(' ');
        const auto last = text.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    std::map<std::string, std::string> values_;
};

}  // namespace

std::unique_ptr<SettingsStore> WindowSettingsForReading() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string file;
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME with "/.config" is
    // used.
    if (config && config[0] == '/') {
        file = config;
    } else if (home) {
        file = home;
        file += "/.config";
    }
    file += '/';
    file += key::kOrganisation;
    file += '/';
    file += key::kApplication;
    file += ".ini";
    return std::make_unique<IniSettings>(file);
}

}  // namespace cleftwise
