/*
 * Reports the program's name, and the version and build number fixed at build time.
 */
#include "core/package_info.h"

namespace corvane::app {

PackageInfo PackageInfo::current() {
  return PackageInfo{QStringLiteral("Corvane"), QStringLiteral(CORVANE_VERSION),
                     QStringLiteral(CORVANE_BUILD_NUMBER)};
}

}  // namespace corvane::app
