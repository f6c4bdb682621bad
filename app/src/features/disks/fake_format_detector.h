#pragma once
// Asks the disk service whether a physical drive is fake-formatted. Never throws: every failure is `error`,
// which callers treat as "may be fake-formatted".
#include <QCoroTask>
#include <QString>

namespace corvane::app {

class ServiceClient;

enum class FakeFormatStatus { normalDisk, fakeFormatted, unknownFormat, error };

struct FakeFormatCheckResult {
  FakeFormatStatus status;

  static const FakeFormatCheckResult normalDisk;
  static const FakeFormatCheckResult fakeFormatted;
  static const FakeFormatCheckResult unknownFormat;
  static const FakeFormatCheckResult error;

  bool operator==(const FakeFormatCheckResult&) const = default;
};

class FakeFormatDetector {
 public:
  explicit FakeFormatDetector(ServiceClient& client) : client_(client) {}

  // devicePath: text containing "PhysicalDrive{N}", or "/dev/disk{N}".
  QCoro::Task<FakeFormatCheckResult> isFakeFormatted(QString devicePath);

 private:
  ServiceClient& client_;
};

}  // namespace corvane::app
