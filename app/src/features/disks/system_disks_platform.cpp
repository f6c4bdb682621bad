/*
 * Implements the running-system backend: a timer-driven enumeration that runs the enumerator on a
 * Qt worker thread and publishes each successful list to the disk-list stream, plus unmount, mount
 * and eject over the platform calls. Polling starts only when the stream is first requested.
 * Unmount stores the platform's unmounted-volume record by path and mount needs that record, so a
 * volume can be remounted only through the instance that unmounted it.
 */
#include "features/disks/system_disks_platform.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

#include <cstdio>

#include "features/disks/disk_exceptions.h"

namespace corvane::app {
namespace {

using EnumerationResult = std::expected<std::vector<platform::EnumeratedDisk>, std::string>;

// Background failures go to the console only; the previous list stays current.
void printLine(const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }

QString noStoredVolumeMessage(const QString& path) {
#ifdef Q_OS_WIN
  return QStringLiteral("No volume GUID stored for %1. Cannot remount.").arg(path);
#else
  return QStringLiteral("No unmounted volume stored for %1. Cannot remount.").arg(path);
#endif
}

}  // namespace

SystemDisksPlatform::SystemDisksPlatform(Enumerator enumerator, std::chrono::milliseconds tick)
    : DisksPlatform(registrationToken()), enumerator_(std::move(enumerator)) {
  ticker_.setInterval(tick);
  // Each tick starts an enumeration whose task is not awaited; ticks that arrive while one is
  // running are dropped by the busy_ check.
  connect(&ticker_, &QTimer::timeout, this, [this] { enumerate(QStringLiteral("Error enumerating volumes: ")); });
}

void SystemDisksPlatform::registerWith() { setInstance(std::make_shared<SystemDisksPlatform>()); }

DiskListStream& SystemDisksPlatform::diskListSubject() {
  // No enumeration runs on the timer until someone asks for the stream; the first list then
  // arrives with the first tick or reload.
  if (!subject_) {
    subject_ = std::make_unique<DiskListStream>();
    ticker_.start();
  }
  return *subject_;
}

QCoro::Task<> SystemDisksPlatform::reload() {
  auto enumerated = enumerate(QStringLiteral("Error reloading volumes: "));
  co_await std::move(enumerated);
}

QCoro::Task<> SystemDisksPlatform::enumerate(QString errorPrefix) {
  // A reload during a running pass returns at once without waiting for it, so its caller may still
  // see the previous list.
  if (busy_) co_return;
  busy_ = true;
  // The guard tells whether this backend was destroyed while the worker ran; after that no member,
  // busy_ included, may be touched.
  QPointer<SystemDisksPlatform> self(this);
  // The enumerator is copied into the lambda so the worker never reads the backend, and a thrown
  // std::exception becomes the same error form as a failed result.
  auto worker = QtConcurrent::run([enumerator = enumerator_]() -> EnumerationResult {
    try {
      return enumerator();
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  });
  const auto result = co_await std::move(worker);
  if (!self) co_return;
  if (!result) {
    printLine(errorPrefix + QString::fromStdString(result.error()));
  } else if (subject_) {
    QList<DiskInfo> disks;
    disks.reserve(static_cast<qsizetype>(result->size()));
    for (const auto& disk : *result) disks.append(DiskInfo::fromEnumerated(disk));
    subject_->add(std::move(disks));
  }
  busy_ = false;
}

QCoro::Task<> SystemDisksPlatform::unmount(DiskInfo disk) {
  auto unmounted = platform::unmount_volume(disk.path.toStdString());
  if (!unmounted) throw UnmountException(disk, QString::fromStdString(unmounted.error()));
  // insert replaces any earlier record stored for the same path.
  unmountedVolumes_.insert(disk.path, std::move(*unmounted));
  co_return;
}

QCoro::Task<> SystemDisksPlatform::mount(DiskInfo disk) {
  const auto stored = unmountedVolumes_.constFind(disk.path);
  if (stored == unmountedVolumes_.cend()) throw MountException(noStoredVolumeMessage(disk.path));
  if (auto mounted = platform::mount_volume(*stored, disk.path.toStdString()); !mounted) {
    throw MountException(QString::fromStdString(mounted.error()));
  }
  // The record is removed only after a successful mount, so a failed mount can be retried with it.
  unmountedVolumes_.erase(stored);
  co_return;
}

QCoro::Task<> SystemDisksPlatform::eject(DiskInfo disk) {
  if (auto ejected = platform::eject_volume(disk.path.toStdString()); !ejected) {
    throw EjectException(QString::fromStdString(ejected.error()));
  }
  co_return;
}

}  // namespace corvane::app
