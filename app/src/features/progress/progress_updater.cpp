/*
 * Builds the once-a-second tick: each timeout of the owned timer raises the held integer by one,
 * so every listener of the state change recomputes its countdown text.
 */
#include "features/progress/progress_updater.h"

#include "features/logging/logger.h"

namespace corvane::app {
namespace {

const Logger logger(QStringLiteral("ProgressUpdater"));

}  // namespace

ProgressUpdater::ProgressUpdater(QObject* parent) : StateHolder<int>(0, parent) {
  logger.info(QStringLiteral("Progress updater built"));
  timer_.setInterval(std::chrono::seconds(1));
  connect(&timer_, &QTimer::timeout, this, [this] { setState(state() + 1); });
  timer_.start();
}

ProgressUpdater::~ProgressUpdater() { logger.info(QStringLiteral("Progress updater disposed")); }

}  // namespace corvane::app
