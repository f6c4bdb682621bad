#pragma once
// The outside facilities the app's holders use, given to them in one place. main() builds it with the
// real implementations; tests build it with fakes ("start the app with replaced services").
#include "core/clock.h"

#include <memory>

namespace corvane::app {

struct AppContext {
  std::shared_ptr<IClock> clock = std::make_shared<SystemClock>();
};

}  // namespace corvane::app
