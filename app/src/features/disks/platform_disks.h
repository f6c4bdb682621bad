#pragma once
// The disk source over the registered backend (DisksPlatform) and the disk service.
#include <chrono>

#include "features/disks/disks.h"

namespace corvane::app {

class ServiceClient;

class PlatformDisks final : public Disks {
 public:
  explicit PlatformDisks(std::shared_ptr<ServiceClient> serviceClient,
                         std::chrono::milliseconds settlePause = std::chrono::milliseconds(200));

  std::shared_ptr<DiskListStream> getDisks() override;
  QCoro::Task<> reload() override;
  QCoro::Task<> eject(DiskInfo disk) override;
  QCoro::Task<> unmount(DiskInfo disk) override;
  QCoro::Task<> remount(DiskInfo disk) override;
  QCoro::Task<> ignore(DiskInfo disk) override;
  QCoro::Task<> unignore(DiskInfo disk) override;
  QCoro::Task<> invert(DiskInfo disk, bool restore = false) override;

 private:
  // The registered backend; throws UnimplementedError while it is still the default one.
  static class DisksPlatform& backend(const QString& operation);
  QCoro::Task<int> driveOfVolume(const DiskInfo& disk);
  QCoro::Task<> settleAndReload();

  std::shared_ptr<ServiceClient> serviceClient_;
  // Between a backend eject or unmount and the reload that lets listeners see the change.
  std::chrono::milliseconds settlePause_;
};

}  // namespace corvane::app
