#pragma once
// The running program's name, version and build number.
#include <QString>

namespace corvane::app {

struct PackageInfo {
  QString appName;
  QString version;
  QString buildNumber;

  static PackageInfo current();
};

}  // namespace corvane::app
