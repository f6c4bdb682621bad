#pragma once
#include <QThreadPool>

namespace corvane::app {

// Card and destination scans wait on disks for minutes; a pool of their own keeps them from starving
// other background work, and is large enough that every destination of a check is searched at once.
QThreadPool& scanPool();

}  // namespace corvane::app
