#pragma once
// Wall-clock time as a replaceable service, so tests drive time-based rules without sleeping.
#include <chrono>

namespace corvane::app {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemClock final : public IClock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace corvane::app
