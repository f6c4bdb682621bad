/*
 * Renders one sample as text: the time_point is cut to milliseconds since the epoch and shown as
 * an ISO date with milliseconds, next to the byte count.
 */
#include "features/speed/speed_measurement.h"

#include <QDateTime>

#include "core/text_form.h"

namespace corvane::app {

QString SpeedMeasurement::toString() const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timestamp.time_since_epoch()).count();
  return TextForm(QStringLiteral("SpeedMeasurement"))
      .field("timestamp", QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs))
      .field("copiedBytes", copiedBytes)
      .text();
}

}  // namespace corvane::app
