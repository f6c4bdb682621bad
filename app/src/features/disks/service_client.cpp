/*
 * Implements the service protocol: each command is a JSON request {"command", "params"} sent over
 * a fresh pipe connection, and the answer is decoded as one UTF-8 JSON object. checkedCommand
 * layers checkResponse over sendCommand, so each typed wrapper throws ServiceException unless
 * "success" is true and only then reads its fields from "data". Volume commands name the volume by
 * drive letter on Windows and by mount point elsewhere; drive commands use the drive number.
 * isServiceAvailable alone turns every failure into false.
 */
#include "features/disks/service_client.h"

#include <QCoroTimer>
#include <QStringDecoder>

#include <cerrno>
#include <chrono>

#include "corvane/platform/service_pipe.h"
#include "corvane/platform/system_error.h"
#include "features/disks/disk_exceptions.h"
#include "features/logging/logger.h"

namespace corvane::app {
namespace {

using nlohmann::json;

const Logger kLog(QStringLiteral("CorvaneServiceClient"));

json driveParams(int driveNumber) { return {{"drive_number", driveNumber}}; }

// Windows keeps only the first character, upper-cased, so "e:\data" is sent as {"drive_letter":
// "E"}; elsewhere the whole path goes as "mount_point".
json volumeParams(const QString& path) {
#ifdef Q_OS_WIN
  return {{"drive_letter", path.left(1).toUpper().toStdString()}};
#else
  return {{"mount_point", path.toStdString()}};
#endif
}

QString errorCode(std::uint32_t code) { return QString::number(code); }

// The service serves one client at a time and opens its next instance only once the previous client has
// left, so a request sent right after another can find no instance for a moment. Only that moment is
// waited out; a stopped service still fails within it.
constexpr std::chrono::milliseconds kNextInstanceWait{200};
// With 10 ms steps against a 200 ms budget, a connect that keeps failing is retried up to 20 times
// after the first attempt.
constexpr std::chrono::milliseconds kNextInstanceStep{10};

// Only these codes mean an instance may still appear: on Windows the pipe is absent or busy, on
// Linux the socket refuses or its path is absent. Any other code fails at once.
bool noInstanceYet(std::uint32_t code) {
#ifdef Q_OS_WIN
  constexpr std::uint32_t kFileNotFound = 2;
  constexpr std::uint32_t kPipeBusy = 231;
  return code == kFileNotFound || code == kPipeBusy;
#else
  return code == ECONNREFUSED || code == ENOENT;
#endif
}

// A response must be one UTF-8 JSON object.
json decodeResponse(const std::string& bytes) {
  // The decoder only validates and feeds the log line; parsing below reads the raw bytes, which
  // nlohmann::json treats as UTF-8 itself.
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(QByteArray::fromStdString(bytes));
  if (decoder.hasError()) throw std::runtime_error("Invalid response from service: malformed UTF-8");
  kLog.log(LogLevel::fine, QStringLiteral("Received response: %1").arg(text));
  // Parsing with exceptions off yields a discarded value on bad input, so each malformed case
  // below becomes a std::runtime_error carrying the raw bytes, not a ServiceException.
  json response = json::parse(bytes, nullptr, false);
  if (response.is_discarded()) throw std::runtime_error("Invalid response from service: not JSON: " + bytes);
  if (!response.is_object()) throw std::runtime_error("Invalid response from service: not a JSON object: " + bytes);
  return response;
}

}  // namespace

void ServiceClient::checkResponse(const json& response) {
  // Only a boolean true passes: a missing "success", false, or a non-boolean such as 1 or "true"
  // all fall through to the throw.
  if (response.value("success", json()) == json(true)) return;
  const auto error = response.find("error");
  // A non-string "error", such as a number or an object, is replaced by "Unknown error".
  throw ServiceException(error != response.end() && error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                                      : QStringLiteral("Unknown error"));
}

QCoro::Task<bool> ServiceClient::isServiceAvailable() {
  kLog.info(QStringLiteral("Checking if Corvane service is available..."));
  try {
    auto ping = sendCommand(QStringLiteral("ping"), json::object());
    const auto response = co_await std::move(ping);
    const bool available = response.value("success", json()) == json(true);
    kLog.info(QStringLiteral("Service available: %1").arg(available ? QStringLiteral("true") : QStringLiteral("false")));
    co_return available;
  } catch (const std::exception& error) {
    kLog.warning(QStringLiteral("Service not available: %1").arg(QString::fromUtf8(error.what())));
    co_return false;
  }
}

QCoro::Task<json> ServiceClient::checkedCommand(QString command, json params) {
  auto request = sendCommand(std::move(command), std::move(params));
  json response = co_await std::move(request);
  checkResponse(response);
  co_return response;
}

QCoro::Task<> ServiceClient::dismount(QString path) {
  auto request = checkedCommand(QStringLiteral("dismount"), volumeParams(path));
  co_await std::move(request);
}

QCoro::Task<int> ServiceClient::getDriveNumber(QString path) {
  auto request = checkedCommand(QStringLiteral("get_drive_number"), volumeParams(path));
  const auto response = co_await std::move(request);
  // at() throws json::out_of_range when "data" or "drive_number" is missing, and get<int> throws
  // json::type_error on a non-number; neither is a ServiceException.
  co_return response.at("data").at("drive_number").get<int>();
}

QCoro::Task<qint64> ServiceClient::fakeFormat(int driveNumber) {
  auto request = checkedCommand(QStringLiteral("fake_format"), driveParams(driveNumber));
  const auto response = co_await std::move(request);
  co_return response.at("data").at("bytes_processed").get<qint64>();
}

QCoro::Task<> ServiceClient::eject(QString path) {
  auto request = checkedCommand(QStringLiteral("eject"), volumeParams(path));
  co_await std::move(request);
}

QCoro::Task<> ServiceClient::ejectDrive(int driveNumber) {
  auto request = checkedCommand(QStringLiteral("eject"), driveParams(driveNumber));
  co_await std::move(request);
}

QCoro::Task<json> ServiceClient::checkFakeFormat(int driveNumber) {
  auto request = checkedCommand(QStringLiteral("check_format"), driveParams(driveNumber));
  const auto response = co_await std::move(request);
  // Only "data" is returned; a successful response without it still throws json::out_of_range.
  co_return response.at("data");
}

// An empty name, the default argument included, selects the platform's own service channel name.
Win32PipeClient::Win32PipeClient(QString pipeName)
    : pipeName_(pipeName.isEmpty() ? QString::fromStdString(platform::service_pipe_name()) : std::move(pipeName)) {}

QCoro::Task<json> Win32PipeClient::sendCommand(QString command, json params) {
  // dump() gives compact JSON with keys in sorted order, so a ping is sent exactly as
  // {"command":"ping","params":{}}.
  const std::string payload = json{{"command", command.toStdString()}, {"params", std::move(params)}}.dump();
  kLog.info(QStringLiteral("Sending command to service: %1").arg(command));
  kLog.log(LogLevel::fine, QStringLiteral("Request payload: %1").arg(QString::fromStdString(payload)));
  kLog.log(LogLevel::fine, QStringLiteral("Connecting to pipe: %1").arg(pipeName_));

  auto client = platform::PipeClient::connect(pipeName_.toStdString());
  // Retries continue only while the latest connect failed with a no-instance code and budget
  // remains; a success or any other error ends the loop. waited counts planned sleeps, not elapsed
  // time.
  for (auto waited = std::chrono::milliseconds(0); !client && noInstanceYet(client.error().code) && waited < kNextInstanceWait;
       waited += kNextInstanceStep) {
    auto step = QCoro::sleepFor(kNextInstanceStep);
    co_await std::move(step);
    client = platform::PipeClient::connect(pipeName_.toStdString());
  }
  if (!client) {
    // The handle of a failed open is INVALID_HANDLE_VALUE.
    const auto code = errorCode(client.error().code);
    kLog.error(QStringLiteral("Failed to connect to pipe. Handle: -1, LastError: %1").arg(code));
    throw ServiceException(
        QStringLiteral("Failed to connect to pipe \"%1\": error %2 (handle=-1). Is the service running?").arg(pipeName_, code));
  }
  kLog.log(LogLevel::fine, QStringLiteral("Connected to pipe"));
  // Each connection carries exactly one request message and one response message.
  if (auto written = client->write_message(payload); !written) {
    throw ServiceException(QStringLiteral("Failed to write to pipe: error %1").arg(errorCode(written.error().code)));
  }
  auto answer = client->read_message();
  if (!answer) {
    throw ServiceException(QStringLiteral("Failed to read from pipe: error %1").arg(errorCode(answer.error().code)));
  }
  // The service's answers are small; a longer one is a fault, reported instead of parsed in part.
  if (answer->size() > platform::service_pipe_buffer_size) {
    throw ServiceException(QStringLiteral("Failed to read from pipe: response of %1 bytes exceeds %2 bytes")
                               .arg(answer->size())
                               .arg(platform::service_pipe_buffer_size));
  }
  co_return decodeResponse(*answer);
}

}  // namespace corvane::app
