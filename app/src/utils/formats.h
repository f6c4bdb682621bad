#pragma once
// Text formats shared by the screens, the tray and the alerts.
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

namespace corvane::app {

// Decimal units with one decimal: "999 B", "1.0 KB", "1000.0 GB", "1.0 TB".
QString formatBytes(std::int64_t bytes);

// Whole seconds, truncated: "59s", "1m 0s", "1h 2m".
QString formatDuration(std::chrono::microseconds duration);

// Sorted text order, "a, b and c".
QString joinWithCommasAnd(QStringList items);

}  // namespace corvane::app
