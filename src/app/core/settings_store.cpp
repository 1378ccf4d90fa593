/*
 * Keeps settings in QSettings under one group and holds writes in pending_ until they are written
 * in one go. That happens when the single-shot timer fires after kWriteDelayMs without writes, on
 * flush, or in the destructor. read looks in pending_ before the settings. When there is no
 * application, or a write comes from a thread other than the application's, the write is flushed
 * at once.
 */
#include "app/core/settings_store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include "services/settings_keys.h"

namespace cleftwise {

namespace {

QLatin1String Latin1(std::string_view text) {
    return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

// Puts every key under the group, so key "a" becomes kGroup followed by "/a".
QString GroupKey(const std::string& key) {
    return Latin1(key::kGroup) + QLatin1Char('/') + QString::fromStdString(key);
}

// The user's own store: the registry on Windows, an INI file in the user's
// configuration folder elsewhere.
std::unique_ptr<QSettings> UserSettings() {
#ifdef Q_OS_WIN
    const QSettings::Format format = QSettings::NativeFormat;
#else
    const QSettings::Format format = QSettings::IniFormat;
#endif
    return std::make_unique<QSettings>(format, QSettings::UserScope, Latin1(key::kOrganisation),
                                       Latin1(key::kApplication));
}

}  // namespace

QtSettingsStore::QtSettingsStore() : settings_(UserSettings()) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() {
    flush();
}

void QtSettingsStore::flush() {
    // Stopped first: once everything is written, a timeout still waiting would only call flush
    // again for nothing.
    if (pause_)
        pause_->stop();
    if (!unwritten_)
        return;
    unwritten_ = false;
    for (const auto& [key, value] : pending_)
        settings_->setValue(key, value);
    pending_.clear();
    settings_->sync();
    ++fileWrites_;
}

std::optional<std::string> QtSettingsStore::read(const std::string& key) const {
    const QString k = GroupKey(key);
    const auto pending = pending_.find(k);
    // A pending value wins over the stored one, so a read just after a write sees the new value
    // before any flush.
    if (pending == pending_.end() && !settings_->contains(k))
        return std::nullopt;
    const QVariant v = pending != pending_.end() ? pending->second : settings_->value(k);
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = v.toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // Text goes back through the locale's encoding, which write checked to give back the same
    // bytes.
    const QByteArray bytes = v.toString().toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtSettingsStore::write(const std::string& key, const std::string& value) {
    const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
    const QString text = QString::fromLocal8Bit(bytes);
    // Only bytes that survive the trip to text and back are kept as text; the rest are kept as a
    // QByteArray.
    if (text.toLocal8Bit() == bytes) {
        pending_[GroupKey(key)] = text;
    } else {
        pending_[GroupKey(key)] = bytes;
    }
    unwritten_ = true;
    // The timer needs the application thread's event loop, so a write from anywhere else is
    // written at once.
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        flush();
        return;
    }
    if (!pause_) {
        pause_ = std::make_unique<QTimer>();
        pause_->setSingleShot(true);
        pause_->setInterval(kWriteDelayMs);
        QObject::connect(pause_.get(), &QTimer::timeout, [this] { flush(); });
    }
    // start restarts the interval, so writes 100 ms apart keep flushing back until 300 ms after
    // the last one.
    pause_->start();
}

QString QtSettingsStore::fileName() const {
    return settings_->fileName();
}

}  // namespace cleftwise
