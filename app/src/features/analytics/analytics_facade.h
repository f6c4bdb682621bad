#pragma once
// The crash-report switch the settings screens flip.
#include "core/platform_services.h"

#include <QCoroTask>

#include <memory>

namespace corvane::app {

class IAnalyticsFacade {
 public:
  virtual ~IAnalyticsFacade() = default;
  virtual QCoro::Task<> setCrashlyticsCollectionEnabled(bool enabled) = 0;
};

class AnalyticsFacade final : public IAnalyticsFacade {
 public:
  explicit AnalyticsFacade(std::shared_ptr<ICrashReports> crashReports) : crashReports_(std::move(crashReports)) {}

  // Returns quietly where the platform has no crash-report component.
  QCoro::Task<> setCrashlyticsCollectionEnabled(bool enabled) override {
    if (crashReports_ && crashReports_->available()) {
      auto switched = crashReports_->setCollectionEnabled(enabled);
      co_await std::move(switched);
    }
  }

 private:
  std::shared_ptr<ICrashReports> crashReports_;
};

}  // namespace corvane::app
