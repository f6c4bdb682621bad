/*
 * Wires the run's log outputs. configureLogging builds the console sink, an optional crash-report
 * sink and the rotating-file sink, and registers them with LogRouter. It then starts a timer that
 * lets the file close when idle and writes the start-up lines through the root logger. The
 * returned Logging object owns the sink list and the timer, and its destructor unregisters exactly
 * those sinks.
 */
#include "features/logging/logging.h"

#include "core/package_info.h"
#include "features/logging/console_log_sink.h"
#include "features/logging/log_location.h"
#include "features/logging/log_record_formatter.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <chrono>

namespace corvane::app {

namespace {

// Offers every record to the crash-report facility; its failures never stop logging.
class CrashReportBreadcrumbSink final : public LogSink {
 public:
  explicit CrashReportBreadcrumbSink(std::shared_ptr<ICrashReports> crashReports)
      : crashReports_(std::move(crashReports)) {}

  void publish(const LogRecord& record) override {
    // An exception from the crash-report facility is swallowed, so the other sinks in
    // LogRouter::publish still receive the record.
    try {
      crashReports_->addBreadcrumb(formatLogLine(record));
    } catch (...) {
    }
  }

 private:
  std::shared_ptr<ICrashReports> crashReports_;
};

QString operatingSystemName() {
#ifdef Q_OS_WIN
  return QStringLiteral("windows");
#else
  return QSysInfo::kernelType();
#endif
}

constexpr std::chrono::seconds idleCheckInterval{10};

}  // namespace

std::unique_ptr<Logging> Logging::configureLogging(const AppContext& context) {
  // Uses new rather than make_unique because the constructor is private.
  std::unique_ptr<Logging> logging(new Logging());
  auto& router = LogRouter::instance();

  logging->sinks_.push_back(ConsoleLogSink::forStandardOutput());
  if (context.crashReports) {
    logging->sinks_.push_back(std::make_shared<CrashReportBreadcrumbSink>(context.crashReports));
  }
  // Both getLogPath and this constructor can throw. Since sinks are registered with the router
  // only after all of them are built, a throw here leaves nothing attached.
  auto file = std::make_shared<RotatingFileLogSink>(getLogPath(), context.clock);
  logging->sinks_.push_back(file);
  for (const auto& sink : logging->sinks_) {
    router.addSink(sink);
  }

  logging->idleCheck_.setInterval(idleCheckInterval);
  // The lambda holds the file sink by shared pointer, so the sink stays alive for as long as the
  // timer connection exists.
  QObject::connect(&logging->idleCheck_, &QTimer::timeout, [file] { file->closeIfIdle(); });
  logging->idleCheck_.start();

  const auto package = PackageInfo::current();
  const Logger root = Logger::root();
  root.info(QStringLiteral("Starting app version %1 (%2)").arg(package.version, package.buildNumber));
  root.info(QStringLiteral("Platform: %1 %2").arg(operatingSystemName(), QSysInfo::kernelVersion()));
  root.info(QStringLiteral("Executable: %1").arg(QCoreApplication::applicationFilePath()));
  return logging;
}

// Removes only the sinks this object added; sinks registered elsewhere stay on the router.
Logging::~Logging() {
  for (const auto& sink : sinks_) {
    LogRouter::instance().removeSink(sink);
  }
}

}  // namespace corvane::app
