/*
 * Keeps a rolling window of at most kCapacity samples, stamped by the injected clock; when full,
 * the oldest is dropped before the new one is appended.
 */
#include "features/speed/speed_measurement_tracker.h"

namespace corvane::app {

bool SpeedMeasurementTracker::addMeasurement(std::int64_t copiedBytes) {
  if (copiedBytes == 0) return false;
  if (!measurements_.isEmpty() && measurements_.last().copiedBytes == copiedBytes) return false;
  if (measurements_.size() == kCapacity) measurements_.removeFirst();
  measurements_.append({clock_->now(), copiedBytes});
  return true;
}

}  // namespace corvane::app
