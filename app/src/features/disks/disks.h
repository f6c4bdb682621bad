#pragma once
// The app's disk source: the disk-list stream and the operations on disks. One instance, PlatformDisks,
// is created at start-up and shared by the whole app.
#include <QCoroTask>

#include <memory>

#include "features/disks/disk_info.h"
#include "features/disks/disk_list_stream.h"

namespace corvane::app {

// Marker file at the root of a disk the user chose to ignore.
inline constexpr auto kIgnoreMarkerName = ".no_card";

class Disks {
 public:
  virtual ~Disks() = default;

  // A new stream over the backend's list that drops repeated equal lists; the latest list reaches each
  // new listener at once. Hold the returned object for as long as you listen.
  virtual std::shared_ptr<DiskListStream> getDisks() = 0;
  virtual QCoro::Task<> reload() = 0;
  virtual QCoro::Task<> eject(DiskInfo disk) = 0;
  virtual QCoro::Task<> unmount(DiskInfo disk) = 0;
  virtual QCoro::Task<> remount(DiskInfo disk) = 0;
  virtual QCoro::Task<> ignore(DiskInfo disk) = 0;
  virtual QCoro::Task<> unignore(DiskInfo disk) = 0;
  // Erase (restore false) or restore a card through the disk service; throws DiskFormatException.
  virtual QCoro::Task<> invert(DiskInfo disk, bool restore = false) = 0;
};

// "{path}/.no_card", with a forward slash on every system ("E:/.no_card").
QString ignoreMarkerPath(const DiskInfo& disk);

}  // namespace corvane::app
