/*
 * Estimates copy speed from timestamped byte counts. Each neighbouring pair gives bytes per
 * second, and at most the ten newest pair speeds are blended with fixed weights, the newest
 * weighing most. Pairs with no elapsed time or with falling byte counts are skipped.
 */
#include "features/speed/speed_calculator.h"

#include <array>
#include <vector>

namespace corvane::app {
namespace {

// Most recent pair first.
constexpr std::array<double, 10> kWeights = {0.35, 0.25, 0.15, 0.08, 0.06, 0.04, 0.03, 0.02, 0.01, 0.01};

}  // namespace

double SpeedCalculator::calculateMovingAverageSpeed(const QList<SpeedMeasurement>& measurements) {
  if (measurements.size() < 2) return 0;
  std::vector<double> speeds;  // oldest pair first
  for (qsizetype i = 1; i < measurements.size(); ++i) {
    const auto& earlier = measurements[i - 1];
    const auto& later = measurements[i];
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(later.timestamp - earlier.timestamp).count();
    const auto copied = later.copiedBytes - earlier.copiedBytes;
    if (elapsedMs <= 0 || copied < 0) continue;
    speeds.push_back(static_cast<double>(copied) * 1000.0 / static_cast<double>(elapsedMs));
  }
  if (speeds.empty()) return 0;

  const std::size_t count = std::min(speeds.size(), kWeights.size());
  double weightSum = 0;
  for (std::size_t i = 0; i < count; ++i) weightSum += kWeights[i];
  double speed = 0;
  // Weights are renormalised over the pairs used: with two pairs, 0.35 and 0.25 become about 0.583
  // and 0.417, so 10 then 20 MB/s (newest 20) gives about 15.8 MB/s.
  for (std::size_t i = 0; i < count; ++i) speed += speeds[speeds.size() - 1 - i] * kWeights[i] / weightSum;
  return speed;
}

}  // namespace corvane::app
