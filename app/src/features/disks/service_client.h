#pragma once
// The app's client of the disk service: one connection per request, strictly one request at a time.
// A volume is named by its drive letter on Windows and by its mount point on Linux.
#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

namespace corvane::app {

class ServiceClient {
 public:
  virtual ~ServiceClient() = default;

  // Sends {"command": command, "params": params} and returns the decoded response object.
  virtual QCoro::Task<nlohmann::json> sendCommand(QString command, nlohmann::json params) = 0;

  // "ping": true when the answer's "success" is true; false on any failure.
  QCoro::Task<bool> isServiceAvailable();
  QCoro::Task<> dismount(QString path);
  QCoro::Task<int> getDriveNumber(QString path);
  QCoro::Task<qint64> fakeFormat(int driveNumber);
  // Windows: the volume by its drive letter.
  QCoro::Task<> eject(QString path);
  // Linux: the whole drive (its mount point is gone once the volume is dismounted).
  QCoro::Task<> ejectDrive(int driveNumber);
  // The "data" object of "check_format" ("exit_code", "status", ...).
  QCoro::Task<nlohmann::json> checkFakeFormat(int driveNumber);

  // Throws ServiceException with the response's "error" (or "Unknown error") unless "success" is true.
  static void checkResponse(const nlohmann::json& response);

 private:
  // sendCommand, then checkResponse; the checked response.
  QCoro::Task<nlohmann::json> checkedCommand(QString command, nlohmann::json params);
};

// The client over the service's named pipe (on Linux the same client speaks over its SOCK_SEQPACKET socket).
// Requests block the calling thread from connect to close, as the service serves one client at a time.
class Win32PipeClient final : public ServiceClient {
 public:
  // The service's own channel name unless another is given (tests).
  explicit Win32PipeClient(QString pipeName = {});

  QCoro::Task<nlohmann::json> sendCommand(QString command, nlohmann::json params) override;

 private:
  QString pipeName_;
};

}  // namespace corvane::app
