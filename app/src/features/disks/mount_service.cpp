/*
 * Backs the process-wide mount service: a lazily created SystemMountService held in a
 * function-local shared pointer, which setInstance can replace. The system implementation forwards
 * each query to the platform layer and turns its error text into MountServiceException, except the
 * RAID list, which logs the error and returns empty. The free functions route every call through
 * instance(), so a replacement takes effect on their next call.
 */
#include "features/disks/mount_service.h"

#include "corvane/platform/mount_points.h"
#include "corvane/platform/raid_members.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

// The static lives inside a function, so it is initialised on first call whatever the order of
// static initialisation across files.
std::shared_ptr<MountService>& installed() {
  static std::shared_ptr<MountService> service;
  return service;
}

template <typename T>
T valueOrThrow(const std::expected<T, std::string>& result) {
  if (!result) throw MountServiceException(QString::fromStdString(result.error()));
  return *result;
}

}  // namespace

MountService& MountService::instance() {
  auto& service = installed();
  // Covers both first use and a reset to nullptr by setInstance: either way the next call builds a
  // fresh SystemMountService.
  if (!service) service = std::make_shared<SystemMountService>();
  return *service;
}

void MountService::setInstance(std::shared_ptr<MountService> service) { installed() = std::move(service); }

bool SystemMountService::isMount(const QString& folder) {
  return valueOrThrow(platform::is_mount_point(folder.toStdString()));
}

QString SystemMountService::findMountPoint(const QString& path) {
  return QString::fromStdString(valueOrThrow(platform::find_mount_point(path.toStdString())));
}

QCoro::Task<QString> SystemMountService::devFromMountPoint(QString path) {
  co_return QString::fromStdString(valueOrThrow(platform::device_of_mount_point(path.toStdString())));
}

QCoro::Task<QStringList> SystemMountService::getMdadmMembers() {
  const auto members = platform::raid_members();
  if (!members) {
    // Unlike the other queries, a failure here is not thrown: it is logged under the "mdadm" tag
    // and reported as an empty list, which callers cannot tell apart from having no members.
    Logger(QStringLiteral("mdadm")).warning(QString::fromStdString(members.error()));
    co_return QStringList{};
  }
  QStringList names;
  for (const auto& member : *members) names.append(QString::fromStdString(member));
  co_return names;
}

bool isMount(const QString& folder) { return MountService::instance().isMount(folder); }
QString findMountPoint(const QString& path) { return MountService::instance().findMountPoint(path); }
QCoro::Task<QString> devFromMountPoint(QString path) { return MountService::instance().devFromMountPoint(std::move(path)); }
QCoro::Task<QStringList> getMdadmMembers() { return MountService::instance().getMdadmMembers(); }

}  // namespace corvane::app
