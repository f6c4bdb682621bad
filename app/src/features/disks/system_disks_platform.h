#pragma once
// The backend that works on the running system: enumerates volumes and raw drives once a second on a
// background worker, and unmounts, mounts and ejects volumes itself.
#include <QHash>
#include <QTimer>

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "corvane/platform/disk_enumeration.h"
#include "corvane/platform/volume_mounting.h"
#include "features/disks/disks_platform.h"

namespace corvane::app {

class SystemDisksPlatform : public DisksPlatform {
  Q_OBJECT

 public:
  // Runs on a worker thread: it must touch nothing but its own data.
  using Enumerator = std::function<std::expected<std::vector<platform::EnumeratedDisk>, std::string>()>;

  explicit SystemDisksPlatform(Enumerator enumerator = platform::enumerate_disks,
                               std::chrono::milliseconds tick = std::chrono::seconds(1));

  // Creates the backend and installs it as the registered instance.
  static void registerWith();

  QCoro::Task<> reload() override;
  QCoro::Task<> unmount(DiskInfo disk) override;
  QCoro::Task<> mount(DiskInfo disk) override;
  QCoro::Task<> eject(DiskInfo disk) override;
  DiskListStream& diskListSubject() override;

  bool busy() const { return busy_; }

 private:
  QCoro::Task<> enumerate(QString errorPrefix);

  Enumerator enumerator_;
  QTimer ticker_;
  bool busy_ = false;
  std::unique_ptr<DiskListStream> subject_;
  // Volumes this backend unmounted, by path, so that mount can put them back.
  QHash<QString, platform::UnmountedVolume> unmountedVolumes_;
};

}  // namespace corvane::app
