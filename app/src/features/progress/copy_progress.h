#pragma once
// How much of a card is backed up, how fast the copy runs and when it will be done.
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "features/backup/check_result.h"

namespace corvane::app {

struct CopyProgress {
  std::int64_t totalBytes = 0;
  std::int64_t totalFiles = 0;
  std::int64_t copiedBytes = 0;  // present in every destination
  std::int64_t copiedFiles = 0;
  double speedBps = 0;           // smoothed; 0 when unknown
  std::chrono::microseconds estimatedTimeLeft{0};
  std::optional<std::chrono::system_clock::time_point> estimatedCompletionTime;

  // A file counts as copied only when no destination misses it. While the copied bytes stay the same,
  // the previous estimate for the same card is kept, so the countdown does not jump.
  static CopyProgress fromCheckResult(const CheckResult& result, double speedBps,
                                      std::chrono::system_clock::time_point now);
  // Forgets the remembered progress of a card root.
  static void clearProgress(const QString& source);

  // "41.4% (12/30 files, 1.2 GB/2.9 GB) @ 85.3 MB/s ETA: 3m 12s"
  QString toHumanString(std::chrono::system_clock::time_point now) const;
  nlohmann::ordered_json toJson() const;

  bool operator==(const CopyProgress&) const = default;
  QString toString() const;
};

// The last progress computed per card root, for the whole process.
std::optional<CopyProgress> lastProgressFor(const QString& source);

}  // namespace corvane::app
