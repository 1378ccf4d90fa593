// The per-user settings store on QSettings: organisation, application and
// the group that holds every key as services/settings_keys.h names them. On Linux an
// INI file in the user's config folder; the registry on Windows. Writes are
// kept until a pause of kWriteDelayMs without writes (or the store's end)
// and then written in one go: the settings library never sees them before,
// so that it cannot rewrite the file on its own at every write.
#pragma once

#include <QString>
#include <QVariant>
#include <cstddef>
#include <map>
#include <memory>

#include "services/services.h"

class QSettings;
class QTimer;

namespace cleftwise {

class QtSettingsStore final : public SettingsStore {
public:
    // The current user's store.
    QtSettingsStore();
    // An INI file of the caller's choice (tests, portable use).
    explicit QtSettingsStore(const QString& iniFile);
    ~QtSettingsStore() override;

    // Texts that are valid in the locale's encoding are stored as text;
    // any other bytes (the scrambled sample list) as a byte array, so that
    // every value comes back byte for byte.
    std::optional<std::string> read(const std::string& key) const override;
    void write(const std::string& key, const std::string& value) override;

    QString fileName() const;

    // Writes what is not yet in the file now.
    void flush();
    // Writes waiting for the pause.
    bool hasUnwritten() const { return unwritten_; }
    // Times the file has been brought up to date.
    std::size_t fileWrites() const { return fileWrites_; }

    static constexpr int kWriteDelayMs = 300;

private:
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<QTimer> pause_;
    // Values written since the last flush, by their key in the settings.
    std::map<QString, QVariant> pending_;
    bool unwritten_ = false;
    std::size_t fileWrites_ = 0;
};

}  // namespace cleftwise
