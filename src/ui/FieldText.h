#pragma once

#include <QString>

#include <string>

namespace sorvane::ui {

// The settings keep their texts as bytes; the windows edit them as UTF-8.
inline QString FieldText(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }
inline std::string FieldBytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace sorvane::ui
