/*
 * Asks the disk service whether a drive has been fake-formatted and maps its answer to one of four
 * shared results. The drive number is parsed from the device path first; a path it cannot read, an
 * unavailable service, an unexpected exit code or any exception all end in the error result, with
 * a log line saying which.
 */
#include "features/disks/fake_format_detector.h"

#include <QRegularExpression>

#include <optional>

#include "features/disks/disk_exceptions.h"
#include "features/disks/service_client.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

const Logger kLog(QStringLiteral("FakeFormatDetector"));

#ifdef Q_OS_WIN
constexpr auto kSystemName = "Windows";
#else
constexpr auto kSystemName = "Linux";
#endif

// The drive number of the device path, or nothing after the warning that says why.
std::optional<int> driveNumberOf(const QString& devicePath) {
  // A PhysicalDrive path is tried first: \\.\PhysicalDrive2 gives 2, and one with no digits after
  // the word fails to parse.
  if (devicePath.contains(QStringLiteral("PhysicalDrive"))) {
    static const QRegularExpression physicalDrive(QStringLiteral("PhysicalDrive(\\d+)"));
    const auto match = physicalDrive.match(devicePath);
    bool parsed = false;
    const int number = match.hasMatch() ? match.captured(1).toInt(&parsed) : -1;
    if (!parsed) {
      kLog.warning(QStringLiteral("Invalid PhysicalDrive path: %1").arg(devicePath));
      return std::nullopt;
    }
    return number;
  }
  if (devicePath.contains(QStringLiteral("/dev/disk"))) {
    bool parsed = false;
    // Only the prefix is removed, so the rest must be a bare integer: "/dev/disk3" gives 3, while
    // "/dev/disk3s1" fails to parse.
    int number = QString(devicePath).remove(QStringLiteral("/dev/disk")).toInt(&parsed);
    if (!parsed) number = -1;
    // A parse failure is set to -1 so this one test catches it as well as a negative number.
    if (number < 0) {
      kLog.warning(QStringLiteral("Invalid disk path: %1").arg(devicePath));
      return std::nullopt;
    }
    return number;
  }
  kLog.warning(QStringLiteral("Unknown device path format: %1").arg(devicePath));
  return std::nullopt;
}

}  // namespace

// Shared constants, one per status, that each call returns by value.
const FakeFormatCheckResult FakeFormatCheckResult::normalDisk{FakeFormatStatus::normalDisk};
const FakeFormatCheckResult FakeFormatCheckResult::fakeFormatted{FakeFormatStatus::fakeFormatted};
const FakeFormatCheckResult FakeFormatCheckResult::unknownFormat{FakeFormatStatus::unknownFormat};
const FakeFormatCheckResult FakeFormatCheckResult::error{FakeFormatStatus::error};

QCoro::Task<FakeFormatCheckResult> FakeFormatDetector::isFakeFormatted(QString devicePath) {
  kLog.info(QStringLiteral("Checking fake format status of %1 (%2)").arg(devicePath, QLatin1String(kSystemName)));
  const auto number = driveNumberOf(devicePath);
  if (!number) co_return FakeFormatCheckResult::error;
  try {
    auto availability = client_.isServiceAvailable();
    // Availability is asked first so an absent service ends in the error result without sending
    // the check.
    if (!co_await std::move(availability)) {
      kLog.warning(QStringLiteral("Corvane Service not available, fail-safe to true"));
      co_return FakeFormatCheckResult::error;
    }
    auto check = client_.checkFakeFormat(*number);
    const auto data = co_await std::move(check);
    // at() and get<int>() throw when exit_code is missing or not a number, which the
    // std::exception handler below turns into the error result; a missing or non-string status
    // only logs empty.
    const auto exitCode = data.at("exit_code").get<int>();
    const auto status = data.contains("status") && data.at("status").is_string()
                            ? QString::fromStdString(data.at("status").get<std::string>())
                            : QString();
    kLog.info(QStringLiteral("Device %1 (drive %2): exit_code=%3, status=%4")
                  .arg(devicePath, QString::number(*number), QString::number(exitCode), status));
    switch (exitCode) {
      case 0:
        kLog.info(QStringLiteral("Device %1: FAKE-FORMATTED (restorable)").arg(devicePath));
        co_return FakeFormatCheckResult::fakeFormatted;
      case 1:
        kLog.info(QStringLiteral("Device %1: NORMAL DISK (has valid signatures)").arg(devicePath));
        co_return FakeFormatCheckResult::normalDisk;
      case 3:
        kLog.warning(
            QStringLiteral("Device %1: UNKNOWN FORMAT (no valid signatures, warn before fake-format)").arg(devicePath));
        co_return FakeFormatCheckResult::unknownFormat;
      default:
        kLog.warning(QStringLiteral("Device %1: Unexpected exit code %2, fail-safe").arg(devicePath, QString::number(exitCode)));
        co_return FakeFormatCheckResult::error;
    }
  } catch (const ServiceException& error) {
    kLog.warning(QStringLiteral("Service error checking %1: %2, allowing restore (fail-safe)").arg(devicePath, error.toString()));
  } catch (const std::exception& error) {
    kLog.warning(QStringLiteral("Error checking fake format for %1: %2, allowing restore (fail-safe)")
                     .arg(devicePath, QString::fromUtf8(error.what())));
  }
  co_return FakeFormatCheckResult::error;
}

}  // namespace corvane::app
