#pragma once
#include <QCoroTask>

#include "features/backup/check_result.h"

namespace corvane::app {

// A live view of the destinations (the wait-for-files watcher) that can say, without rescanning, which
// of a card's signatures it has seen copied and confirmed on disk.
class QuickChecker {
 public:
  virtual ~QuickChecker() = default;
  virtual QCoro::Task<CheckResult> quickCheck(SignatureSet signatures) = 0;
};

}  // namespace corvane::app
