// Texts cross between the window and the core as bytes in the locale's
// encoding (UTF-8 on current Linux); these two convert them.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace cleftwise {

inline QString Local(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string Bytes(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace cleftwise
