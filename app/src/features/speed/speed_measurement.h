#pragma once
#include <QString>

#include <chrono>
#include <cstdint>

namespace corvane::app {

// The copied bytes of one destination at one moment.
struct SpeedMeasurement {
  std::chrono::system_clock::time_point timestamp;
  std::int64_t copiedBytes = 0;

  bool operator==(const SpeedMeasurement&) const = default;
  QString toString() const;
};

}  // namespace corvane::app
