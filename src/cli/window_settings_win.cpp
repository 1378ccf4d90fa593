// The window's settings on Windows: the registry key that the window's
// settings library keeps, HKEY_CURRENT_USER\Software\Quillmere\Cleftwise,
// with the group as a key below it. The values read here ("Recent1" …) are
// plain ASCII strings.
#include <windows.h>

#include <string>

#include "cli/recent_sets_option.h"
#include "services/settings_keys.h"

namespace cleftwise {

namespace {

std::wstring Wide(std::string_view ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

class RegistrySettings final : public SettingsStore {
public:
    std::optional<std::string> read(const std::string& key) const override {
        const std::wstring path = L"Software\\" + Wide(key::kOrganisation) + L"\\" +
                                  Wide(key::kApplication) + L"\\" + Wide(key::kGroup);
        wchar_t value[4096];
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), Wide(key).c_str(), RRF_RT_REG_SZ, nullptr,
                         value, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::string text;
        for (const wchar_t* c = value; *c; ++c)
            text += *c < 0x80 ? static_cast<char>(*c) : '?';
        return text;
    }
    void write(const std::string&, const std::string&) override {}
};

}  // namespace

std::unique_ptr<SettingsStore> WindowSettingsForReading() {
    return std::make_unique<RegistrySettings>();
}

}  // namespace cleftwise
