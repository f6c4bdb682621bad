/*
 * Holds the process-wide backend in a function-local static, creates the default backend lazily,
 * and gives the default operations that fail as unimplemented.
 */
#include "features/disks/disks_platform.h"

#include <stdexcept>

#include "features/disks/disk_exceptions.h"

namespace corvane::app {
namespace {

std::shared_ptr<DisksPlatform>& registered() {
  static std::shared_ptr<DisksPlatform> backend;
  return backend;
}

}  // namespace

const DisksPlatform::Token& DisksPlatform::registrationToken() {
  static const Token token;
  return token;
}

DisksPlatform& DisksPlatform::instance() {
  auto& backend = registered();
  if (!backend) backend.reset(new DisksPlatform(registrationToken(), DefaultTag{}));
  return *backend;
}

void DisksPlatform::setInstance(std::shared_ptr<DisksPlatform> backend) {
  // The token is compared by address, so only a backend built from the one object
  // registrationToken() returns passes; a copied Token does not.
  if (!backend || backend->token_ != &registrationToken()) {
    throw std::invalid_argument("DisksPlatform: the backend was not built with the registration token");
  }
  registered() = std::move(backend);
}

void DisksPlatform::resetInstance() { registered().reset(); }

// The co_return makes these coroutines, so the exception reaches the caller through the task when
// it is awaited.
QCoro::Task<> DisksPlatform::reload() {
  throw UnimplementedError(QStringLiteral("reload()"));
  co_return;
}

QCoro::Task<> DisksPlatform::unmount(DiskInfo) {
  throw UnimplementedError(QStringLiteral("unmount()"));
  co_return;
}

QCoro::Task<> DisksPlatform::mount(DiskInfo) {
  throw UnimplementedError(QStringLiteral("mount()"));
  co_return;
}

QCoro::Task<> DisksPlatform::eject(DiskInfo) {
  throw UnimplementedError(QStringLiteral("eject()"));
  co_return;
}

// Not a coroutine, so this throws at the call; the message names getDisks().
DiskListStream& DisksPlatform::diskListSubject() { throw UnimplementedError(QStringLiteral("getDisks()")); }

}  // namespace corvane::app
