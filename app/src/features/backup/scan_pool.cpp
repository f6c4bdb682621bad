/*
 * Hands out one pool of up to 16 threads, created on first use.
 */
#include "features/backup/scan_pool.h"

namespace corvane::app {
namespace {

class ScanPool : public QThreadPool {
 public:
  ScanPool() { setMaxThreadCount(16); }
};

}  // namespace

QThreadPool& scanPool() {
  static ScanPool pool;
  return pool;
}

}  // namespace corvane::app
