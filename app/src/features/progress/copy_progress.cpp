/*
 * Turns a wait-for-files check result into a CopyProgress and renders it as human text, JSON or a
 * debug form. fromCheckResult merges the missing files of all destinations and derives the copied
 * counts. Given a speed, it also estimates the time left. The last progress per source is kept in
 * a process-wide map, so an unchanged copied-byte count keeps its earlier estimate.
 * lastProgressFor and clearProgress read and clear that same map.
 */
#include "features/progress/copy_progress.h"

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <unordered_set>

#include "core/text_form.h"
#include "utils/formats.h"

namespace corvane::app {
namespace {

using std::chrono::system_clock;

// Written on the UI thread only; the map is process-wide because the progress of a card outlives the
// holders that compute it.
QHash<QString, CopyProgress>& lastProgressBySource() {
  static QHash<QString, CopyProgress> map;
  return map;
}

// "0:03:12.000000": hours, minutes, seconds and microseconds.
QString durationText(std::chrono::microseconds duration) {
  const auto us = duration.count();
  // For example, 192000000 µs gives "0:03:12.000000". Hours are neither padded nor wrapped at 24.
  return QStringLiteral("%1:%2:%3.%4")
      .arg(us / 3'600'000'000)
      .arg(us / 60'000'000 % 60, 2, 10, QLatin1Char('0'))
      .arg(us / 1'000'000 % 60, 2, 10, QLatin1Char('0'))
      .arg(us % 1'000'000, 6, 10, QLatin1Char('0'));
}

QString isoText(system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
  // Re-expresses local time with an explicit UTC offset, so ISODateWithMs writes it with a suffix
  // such as "+02:00". Sub-millisecond parts are dropped.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}  // namespace

CopyProgress CopyProgress::fromCheckResult(const CheckResult& result, double speedBps, system_clock::time_point now) {
  // A signature missing in two destinations counts once.
  SignatureSet missing;
  for (const auto& [destination, signatures] : result.missing) missing.insertAll(signatures);
  std::unordered_set<QString> missingNames;
  // Files are counted by name only. Two missing signatures with the same name count as one file,
  // while their bytes both count.
  for (const FileSignature& signature : missing) missingNames.insert(signature.name);
  const std::int64_t missingBytes = totalBytesOf(missing);

  CopyProgress progress;
  progress.totalBytes = result.totalBytes;
  progress.totalFiles = result.totalFiles;
  progress.copiedBytes = result.totalBytes - missingBytes;
  // For example, 10 files with 3 missing names gives 7 copied.
  progress.copiedFiles = result.totalFiles - static_cast<std::int64_t>(missingNames.size());
  progress.speedBps = speedBps;

  auto& remembered = lastProgressBySource();
  const auto earlier = remembered.constFind(result.source);
  // When this source's copied bytes equal its last ones, the earlier estimate is kept, so a
  // stalled copy does not get a new completion time from a changing speed.
  if (earlier != remembered.constEnd() && earlier->copiedBytes == progress.copiedBytes) {
    progress.estimatedTimeLeft = earlier->estimatedTimeLeft;
    progress.estimatedCompletionTime = earlier->estimatedCompletionTime;
  } else if (speedBps > 0) {  // false for NaN too
    // Rounds up: 1500 bytes left at 1000 B/s gives 2 s. With nothing missing it is 0 s, and no
    // completion time is set.
    const auto seconds = static_cast<std::int64_t>(std::ceil(static_cast<double>(missingBytes) / speedBps));
    progress.estimatedTimeLeft = std::chrono::seconds(seconds);
    if (seconds >= 1) progress.estimatedCompletionTime = now + std::chrono::seconds(seconds);
  }

  // Only a copy that is neither empty nor finished is remembered for the next comparison.
  if (result.totalBytes != 0 && missingBytes != 0) {
    remembered.insert(result.source, progress);
  } else {
    remembered.remove(result.source);  // an empty card or a finished copy starts afresh
  }
  return progress;
}

// Forgets the source, so its next result computes a fresh estimate.
void CopyProgress::clearProgress(const QString& source) { lastProgressBySource().remove(source); }

std::optional<CopyProgress> lastProgressFor(const QString& source) {
  const auto found = lastProgressBySource().constFind(source);
  if (found == lastProgressBySource().constEnd()) return std::nullopt;
  return *found;
}

QString CopyProgress::toHumanString(system_clock::time_point now) const {
  // An empty card reads as 100% instead of dividing by zero.
  const double percent =
      totalBytes == 0 ? 100.0 : static_cast<double>(copiedBytes) / static_cast<double>(totalBytes) * 100.0;
  QString text = QString::number(percent, 'f', 1) + QStringLiteral("% ");
  // File counts appear only below 1000 files, as in "(12/40 files, " before the byte figures.
  text += totalFiles < 1000 ? QStringLiteral("(%1/%2 files, ").arg(copiedFiles).arg(totalFiles) : QStringLiteral("(");
  text += formatBytes(copiedBytes) + QLatin1Char('/') + formatBytes(totalBytes) + QStringLiteral(") ");
  if (speedBps > 0) {
    text += QStringLiteral("@ ") + formatBytes(std::llround(speedBps)) + QStringLiteral("/s ");
    std::optional<std::chrono::microseconds> timeLeft = estimatedTimeLeft;
    // A completion time, when set, overrides the stored time left and is measured against now.
    // Under one second left shows no ETA.
    if (estimatedCompletionTime) {
      const auto untilDone = std::chrono::duration_cast<std::chrono::microseconds>(*estimatedCompletionTime - now);
      timeLeft = untilDone < std::chrono::seconds(1) ? std::nullopt : std::optional(untilDone);
    }
    if (timeLeft) text += QStringLiteral("ETA: ") + formatDuration(*timeLeft);
  }
  return text;
}

nlohmann::ordered_json CopyProgress::toJson() const {
  // A missing completion time becomes JSON null, and ordered_json keeps the keys in this order.
  return {{"totalBytes", totalBytes},
          {"totalFiles", totalFiles},
          {"copiedBytes", copiedBytes},
          {"copiedFiles", copiedFiles},
          {"speedBps", speedBps},
          {"estimatedTimeLeft", estimatedTimeLeft.count()},
          {"estimatedCompletionTime",
           estimatedCompletionTime ? nlohmann::ordered_json(isoText(*estimatedCompletionTime).toStdString())
                                   : nlohmann::ordered_json(nullptr)}};
}

QString CopyProgress::toString() const {
  return TextForm(QStringLiteral("CopyProgress"))
      .field("totalBytes", totalBytes)
      .field("totalFiles", totalFiles)
      .field("copiedBytes", copiedBytes)
      .field("copiedFiles", copiedFiles)
      .field("speedBps", speedBps)
      .field("estimatedTimeLeft", durationText(estimatedTimeLeft))
      .field("estimatedCompletionTime",
             estimatedCompletionTime ? std::optional(isoText(*estimatedCompletionTime)) : std::nullopt)
      .text();
}

}  // namespace corvane::app
