#pragma once
// Prints every record to the console, coloured by level when the console is a terminal.
#include "features/logging/logger.h"

#include <cstdio>

namespace corvane::app {

class ConsoleLogSink final : public LogSink {
 public:
  // `out` stays owned by the caller (stdout in the app).
  ConsoleLogSink(std::FILE* out, bool coloured);

  // Colours only when `out` is a terminal.
  static std::shared_ptr<ConsoleLogSink> forStandardOutput();

  void publish(const LogRecord& record) override;

 private:
  std::FILE* out_;
  bool coloured_;
};

}  // namespace corvane::app
