#include "features/disks/platform_disks.h"

#include <QCoroSignal>
#include <QFile>
#include <QTimer>

#include "features/disks/disk_exceptions.h"
#include "features/disks/disks_platform.h"
#include "features/disks/service_client.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

const Logger kLog(QStringLiteral("PlatformDisks"));

#ifdef Q_OS_WIN
const auto kNoVolumeAddress = QStringLiteral("No drive letter available");
#else
const auto kNoVolumeAddress = QStringLiteral("No mount point available");
#endif

// File-system failures keep the system's wording, as the marker operations report them unchanged.
[[noreturn]] void throwFileSystemError(const QString& operation, const QFile& file) {
  throw std::runtime_error(QStringLiteral("FileSystemException: %1, path = '%2' (%3)")
                               .arg(operation, file.fileName(), file.errorString())
                               .toStdString());
}

// A precise timer: a coarse one may fire up to 5 % early, and the pause is a lower bound.
QCoro::Task<> pause(std::chrono::milliseconds duration) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  timer.start(duration);
  auto timeout = qCoro(&timer, &QTimer::timeout);
  co_await std::move(timeout);
}

}  // namespace

// Lets listeners see an eject or unmount at once instead of at the next poll. The backend is looked up
// again after the pause: the one that ejected may have been replaced meanwhile.
QCoro::Task<> PlatformDisks::settleAndReload() {
  auto settled = pause(settlePause_);
  co_await std::move(settled);
  auto reloaded = reload();
  co_await std::move(reloaded);
}

QString ignoreMarkerPath(const DiskInfo& disk) { return disk.path + QLatin1Char('/') + QLatin1String(kIgnoreMarkerName); }

PlatformDisks::PlatformDisks(std::shared_ptr<ServiceClient> serviceClient, std::chrono::milliseconds settlePause)
    : serviceClient_(std::move(serviceClient)), settlePause_(settlePause) {}

DisksPlatform& PlatformDisks::backend(const QString& operation) {
  auto& registered = DisksPlatform::instance();
  if (registered.isDefault()) throw UnimplementedError(operation);
  return registered;
}

std::shared_ptr<DiskListStream> PlatformDisks::getDisks() {
  // The backend lists no system disk, so the system-disk filter step passes every list through.
  return backend(QStringLiteral("getDisks()")).diskListSubject().distinct();
}

QCoro::Task<> PlatformDisks::reload() {
  auto reloaded = backend(QStringLiteral("reload()")).reload();
  co_await std::move(reloaded);
}

QCoro::Task<> PlatformDisks::eject(DiskInfo disk) {
  auto& registered = backend(QStringLiteral("eject()"));
  auto ejected = registered.eject(disk);
  co_await std::move(ejected);
  auto reloaded = settleAndReload();
  co_await std::move(reloaded);
}

QCoro::Task<> PlatformDisks::unmount(DiskInfo disk) {
  auto& registered = backend(QStringLiteral("unmount()"));
  auto unmounted = registered.unmount(disk);
  co_await std::move(unmounted);
  auto reloaded = settleAndReload();
  co_await std::move(reloaded);
}

QCoro::Task<> PlatformDisks::remount(DiskInfo disk) {
  auto& registered = backend(QStringLiteral("remount()"));
  auto unmounted = registered.unmount(disk);
  co_await std::move(unmounted);
  auto mounted = registered.mount(disk);
  co_await std::move(mounted);
}

QCoro::Task<> PlatformDisks::ignore(DiskInfo disk) {
  auto& registered = backend(QStringLiteral("ignore()"));
  kLog.info(QStringLiteral("Ignore disk %1").arg(disk.niceName()));
  QFile marker(ignoreMarkerPath(disk));
  if (!marker.open(QIODevice::WriteOnly)) throwFileSystemError(QStringLiteral("Cannot create file"), marker);
  marker.close();
  auto reloaded = registered.reload();
  co_await std::move(reloaded);
}

QCoro::Task<> PlatformDisks::unignore(DiskInfo disk) {
  auto& registered = backend(QStringLiteral("unignore()"));
  kLog.info(QStringLiteral("Unignore disk %1").arg(disk.niceName()));
  QFile marker(ignoreMarkerPath(disk));
  if (!marker.remove()) throwFileSystemError(QStringLiteral("Cannot delete file"), marker);
  auto reloaded = registered.reload();
  co_await std::move(reloaded);
}

// Windows dismounts first and then asks for the drive; a Linux mount point is gone once unmounted, so
// there the drive number comes first.
QCoro::Task<int> PlatformDisks::driveOfVolume(const DiskInfo& disk) {
  if (disk.path.isEmpty()) throw DiskFormatException(disk, kNoVolumeAddress);
#ifdef Q_OS_WIN
  const QString letter = disk.path.left(1);
  kLog.info(QStringLiteral("Dismounting %1 via service").arg(letter));
  auto dismounted = serviceClient_->dismount(letter);
  co_await std::move(dismounted);
  auto drive = serviceClient_->getDriveNumber(letter);
  const int number = co_await std::move(drive);
  kLog.info(QStringLiteral("Drive %1 -> PhysicalDrive%2").arg(letter, QString::number(number)));
#else
  auto drive = serviceClient_->getDriveNumber(disk.path);
  const int number = co_await std::move(drive);
  kLog.info(QStringLiteral("Drive %1 -> PhysicalDrive%2").arg(disk.path, QString::number(number)));
  kLog.info(QStringLiteral("Dismounting %1 via service").arg(disk.path));
  auto dismounted = serviceClient_->dismount(disk.path);
  co_await std::move(dismounted);
#endif
  co_return number;
}

QCoro::Task<> PlatformDisks::invert(DiskInfo disk, bool restore) {
  // Erase and restore go through the service alone, but like every call they need a registered backend.
  backend(QStringLiteral("invert()"));
  auto availability = serviceClient_->isServiceAvailable();
  if (!co_await std::move(availability)) {
    throw DiskFormatException(
        disk, QStringLiteral("Corvane Service is not running. Please ensure the service is installed and started."));
  }
  int number = 0;
  try {
    if (disk.unformatted) {
      number = disk.mediaBSDUnit;
      kLog.info(QStringLiteral("Restoring unformatted PhysicalDrive%1").arg(number));
    } else {
      auto drive = driveOfVolume(disk);
      number = co_await std::move(drive);
    }
    auto inverted = serviceClient_->fakeFormat(number);
    co_await std::move(inverted);
    kLog.info(QStringLiteral("Fake format completed successfully"));
  } catch (const ServiceException& error) {
    kLog.error(QStringLiteral("Service error: %1").arg(error.toString()));
    throw DiskFormatException(disk, QStringLiteral("Fake format failed: %1").arg(error.toString()));
  }
  if (restore || disk.unformatted) co_return;
  try {
#ifdef Q_OS_WIN
    auto ejected = serviceClient_->eject(disk.path.left(1));
#else
    auto ejected = serviceClient_->ejectDrive(number);
#endif
    co_await std::move(ejected);
  } catch (const ServiceException& error) {
    kLog.info(QStringLiteral("Eject failed: %1").arg(error.message()));
  }
}

}  // namespace corvane::app
