// Texts cross between the window and the core as bytes. On Linux all of them
// are in the locale's encoding (UTF-8 on current systems). On Windows the
// core's paths are UTF-8 (files/native_path.h), and so are its messages,
// which name paths; the marker and replacement texts alone are in the ANSI
// code page, the encoding of the files they are searched in.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace cleftwise {

// Paths, messages and every other text of the core.
inline QString Local(const std::string& text) {
#ifdef _WIN32
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
#else
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
#endif
}

inline std::string Bytes(const QString& text) {
#ifdef _WIN32
    const QByteArray bytes = text.toUtf8();
#else
    const QByteArray bytes = text.toLocal8Bit();
#endif
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The markers and the replacement text: the bytes the files hold.
inline QString LocalMarker(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string MarkerBytes(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace cleftwise
