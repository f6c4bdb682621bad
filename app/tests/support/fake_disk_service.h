#pragma once
// A stand-in for the disk service on a real SOCK_SEQPACKET socket in a private temporary folder: it answers
// each request with what the test's handler returns and records every request it received.
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/platform/linux/unique_fd.h"

namespace corvane::app::testing {

class FakeDiskService {
 public:
  // Gets the request object, returns the response text sent back.
  using Handler = std::function<std::string(const nlohmann::json& request)>;

  explicit FakeDiskService(Handler handler);
  ~FakeDiskService();

  QString socketPath() const { return folder_.filePath(QStringLiteral("service.sock")); }
  std::vector<nlohmann::json> requests() const;
  std::vector<std::string> commands() const;

 private:
  void serve();

  Handler handler_;
  QTemporaryDir folder_;
  platform::UniqueFd listener_;
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> requests_;
  std::thread thread_;
};

}  // namespace corvane::app::testing
