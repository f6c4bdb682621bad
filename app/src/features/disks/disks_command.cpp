#include "features/disks/disks_command.h"

#include <cstdio>
#include <memory>

#include "core/async.h"
#include "features/disks/system_disks_platform.h"

namespace corvane::app {

int runDisksCommand(const QStringList&) {
  SystemDisksPlatform backend;
  auto& disks = backend.diskListSubject();
  waitForTask(backend.reload());
  if (!disks.latest()) return 1;  // the enumeration failed; its error is on the console
  for (const auto& disk : *disks.latest()) std::printf("%s\n", disk.toJson().dump().c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace corvane::app
