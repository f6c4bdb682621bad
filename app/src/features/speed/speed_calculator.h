#pragma once
#include <QList>

#include "features/speed/speed_measurement.h"

namespace corvane::app {

class SpeedCalculator {
 public:
  // Bytes per second, a weighted average of the speeds between consecutive samples that favours the
  // newest; 0 when there is nothing to measure.
  static double calculateMovingAverageSpeed(const QList<SpeedMeasurement>& measurements);
};

}  // namespace corvane::app
