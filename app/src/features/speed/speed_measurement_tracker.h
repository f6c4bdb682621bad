#pragma once
#include <QList>

#include <memory>

#include "core/clock.h"
#include "features/speed/speed_measurement.h"

namespace corvane::app {

// The last samples of one card's copy, oldest first.
class SpeedMeasurementTracker {
 public:
  static constexpr qsizetype kCapacity = 10;

  explicit SpeedMeasurementTracker(std::shared_ptr<IClock> clock) : clock_(std::move(clock)) {}

  QList<SpeedMeasurement> measurements() const { return measurements_; }
  // Takes a sample now unless the value is 0 or equal to the last sample; returns whether it did.
  bool addMeasurement(std::int64_t copiedBytes);

 private:
  std::shared_ptr<IClock> clock_;
  QList<SpeedMeasurement> measurements_;
};

}  // namespace corvane::app
