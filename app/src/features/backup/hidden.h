#pragma once
#include <QString>

namespace corvane::app {

// Hidden entries are left out of every comparison. Only the name decides; no file attribute is read.
inline bool hidden(const QString& baseName) { return baseName.startsWith(QLatin1Char('.')); }

}  // namespace corvane::app
