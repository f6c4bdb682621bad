#pragma once
// The operating system's request to quit (log-off, shutdown; on Linux SIGTERM, SIGHUP and SIGINT): the app
// logs "Exit requested" and ends at once with exit code 0, without confirmation or clean-up.
#include "features/logging/logger.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace corvane::app {

// Listens while it exists; only one may exist at a time.
class ExitRequestListener : public QObject {
  Q_OBJECT

 public:
  explicit ExitRequestListener(QObject* parent = nullptr);
  ~ExitRequestListener() override;

 private:
  [[noreturn]] void _handleExitRequest();

  Logger log_{QString()};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace corvane::app
