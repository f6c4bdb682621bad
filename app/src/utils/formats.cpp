/*
 * Turns byte counts, durations and name lists into display text.
 */
#include "utils/formats.h"

#include <algorithm>

namespace corvane::app {

QString formatBytes(std::int64_t bytes) {
  const auto scaled = [bytes](double unit, const char* suffix) {
    return QString::number(static_cast<double>(bytes) / unit, 'f', 1) + QLatin1Char(' ') + QLatin1String(suffix);
  };
  // Decimal thresholds; each branch divides by its unit and rounds to one decimal, so 1'500'000
  // gives "1.5 MB" and 999'999 rounds up to "1000.0 KB".
  if (bytes < 1'000) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < 1'000'000) return scaled(1e3, "KB");
  if (bytes < 1'000'000'000) return scaled(1e6, "MB");
  if (bytes < 1'000'000'000'000) return scaled(1e9, "GB");
  return scaled(1e12, "TB");
}

QString formatDuration(std::chrono::microseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  if (seconds < 60) return QStringLiteral("%1s").arg(seconds);
  const auto minutes = seconds / 60;
  if (minutes < 60) return QStringLiteral("%1m %2s").arg(minutes).arg(seconds % 60);
  // Past an hour the seconds are dropped: 3725 s is 62 minutes, shown as "1h 2m".
  return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString joinWithCommasAnd(QStringList items) {
  if (items.isEmpty()) return QString();
  if (items.size() == 1) return items.first();
  // items is a copy, so sorting leaves the caller's list alone; {"b", "a"} gives "a and b".
  std::sort(items.begin(), items.end());
  const QString last = items.takeLast();
  return items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace corvane::app
