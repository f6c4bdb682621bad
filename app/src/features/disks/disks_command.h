#pragma once
// `corvane disks`: waits for one enumeration and prints each disk as one JSON line, in list order.
// Needs a running Qt core application and no display.
#include <QStringList>

namespace corvane::app {

int runDisksCommand(const QStringList& arguments);

}  // namespace corvane::app
