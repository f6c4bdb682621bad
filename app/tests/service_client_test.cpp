// The service client, the fake-format detector and invert against a stand-in service on a real socket.
#include <QTest>

#include <map>

#include "core/async.h"
#include "disk_records.h"
#include "fake_disk_service.h"
#include "features/disks/disk_exceptions.h"
#include "features/disks/fake_format_detector.h"
#include "features/disks/platform_disks.h"
#include "features/disks/service_client.h"
#include "features/disks/system_disks_platform.h"

using namespace corvane::app;
using corvane::app::testing::FakeDiskService;
using corvane::app::testing::rawDrive;
using nlohmann::json;

namespace {

const std::string kOk = R"({"success":true})" "\n";

// Answers by command name; commands without an answer get success without data.
FakeDiskService::Handler answers(std::map<std::string, std::string> byCommand) {
  // The map is moved into the lambda so the handler owns it and stays valid after answers()
  // returns, while the fake service keeps calling it.
  return [byCommand = std::move(byCommand)](const json& request) {
    // A request without a command looks up the empty string, which no map in this file contains,
    // so it falls back to kOk.
    const auto found = byCommand.find(request.value("command", ""));
    // kOk carries success but no data field, which is enough for the ping the client sends before
    // its other commands.
    return found == byCommand.end() ? kOk : found->second;
  };
}

// For exit code 3 this yields {"success":true,"data":{"exit_code":3,"status":"s"}} plus a newline;
// the tests compare only the result mapped from exit_code, never the fixed status text.
std::string checkFormatAnswer(int exitCode) {
  return R"({"success":true,"data":{"exit_code":)" + std::to_string(exitCode) + R"(,"status":"s"}})" "\n";
}

// Every volume built here shares one identifier and size argument; only the mount path varies, and
// an empty path drives the missing-mount-point case.
DiskInfo volumeAt(const QString& path) { return corvane::app::testing::exfatVolume(QStringLiteral("A001"), path, 66); }

// Returns the DiskFormatException message, or a fixed text when invert succeeds, so a QCOMPARE
// mismatch prints readable text; any other exception type escapes and fails the test.
QString inversionFailure(PlatformDisks& disks, const DiskInfo& disk, bool restore = false) {
  try {
    waitForTask(disks.invert(disk, restore));
  } catch (const DiskFormatException& error) {
    return error.message();
  }
  return QStringLiteral("no failure");
}

// Converts to std::vector<std::string> so it compares directly with service.commands().
std::vector<std::string> strings(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

QByteArray textOf(const json& value) { return QByteArray::fromStdString(value.dump()); }
// Names go through json as well, so both sides of a COMPARE_VALUES mismatch print as JSON arrays.
QByteArray textOf(const std::vector<std::string>& names) { return textOf(json(names)); }

// QCOMPARE cannot take JSON values; this shows both sides on a mismatch.
#define COMPARE_VALUES(actual, expected)                                                                \
  QVERIFY2((actual) == (expected), textOf(actual) + " != " + textOf(expected))

}  // namespace

class ServiceClientTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test installs a fresh platform, and cleanup resets it, so no test sees a platform left by
  // another.
  void init() { DisksPlatform::setInstance(std::make_shared<SystemDisksPlatform>()); }
  void cleanup() { DisksPlatform::resetInstance(); }

  // Rows trace the mapping: 0 is fakeFormatted, 1 is normalDisk, 3 is unknownFormat, while 2 and
  // any other code such as 42 are error.
  void exitCodesMapToStatuses_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("status");
    QTest::newRow("0 fake-formatted") << 0 << int(FakeFormatStatus::fakeFormatted);
    QTest::newRow("1 normal") << 1 << int(FakeFormatStatus::normalDisk);
    QTest::newRow("3 unknown") << 3 << int(FakeFormatStatus::unknownFormat);
    QTest::newRow("2 never produced") << 2 << int(FakeFormatStatus::error);
    QTest::newRow("other") << 42 << int(FakeFormatStatus::error);
  }
  void exitCodesMapToStatuses() {
    QFETCH(int, exitCode);
    QFETCH(int, status);
    FakeDiskService service(answers({{"ping", R"({"success":true,"data":"pong"})"}, {"check_format", checkFormatAnswer(exitCode)}}));
    Win32PipeClient client(service.socketPath());
    FakeFormatDetector detector(client);
    QCOMPARE(int(waitForTask(detector.isFakeFormatted(QStringLiteral("/dev/disk3"))).status), status);
    // The detector pings before each check_format.
    COMPARE_VALUES(service.commands(), strings({"ping", "check_format"}));
    // The drive number comes from the path: "/dev/disk3" becomes params.drive_number 3.
    COMPARE_VALUES(service.requests().back(), json::parse(R"({"command":"check_format","params":{"drive_number":3}})"));
  }

  void bothDevicePathFormsAddressTheDrive() {
    FakeDiskService service(answers({{"check_format", checkFormatAnswer(1)}}));
    Win32PipeClient client(service.socketPath());
    FakeFormatDetector detector(client);
    waitForTask(detector.isFakeFormatted(QStringLiteral("\\\\.\\PhysicalDrive3")));
    waitForTask(detector.isFakeFormatted(QStringLiteral("/dev/disk3")));
    const auto requests = service.requests();
    // Two calls give four requests, a ping and a check_format each, so the check_format requests
    // sit at indexes 1 and 3.
    QCOMPARE(requests.size(), size_t(4));
    COMPARE_VALUES(requests[1]["params"]["drive_number"], json(3));
    COMPARE_VALUES(requests[3]["params"]["drive_number"], json(3));
  }

  void unusableDevicePathsAreErrorsWithoutAskingTheService() {
    FakeDiskService service(answers({}));
    Win32PipeClient client(service.socketPath());
    FakeFormatDetector detector(client);
    // Rejected are paths without a trailing number ("X"), other device naming ("/dev/sdb") and a
    // negative number ("/dev/disk-2").
    for (const auto* path : {"/dev/diskX", "\\\\.\\PhysicalDriveX", "/dev/sdb", "/dev/disk-2"}) {
      QCOMPARE(waitForTask(detector.isFakeFormatted(QString::fromLatin1(path))), FakeFormatCheckResult::error);
    }
    // A rejected path sends no request at all, not even the ping.
    QVERIFY(service.requests().empty());
  }

  // Two failure kinds both become the error result: a reply with success false, and a socket path
  // that nothing listens on.
  void serviceFailuresAreErrors() {
    FakeDiskService service(answers({{"check_format", R"({"success":false,"error":"Check format failed: x"})"}}));
    Win32PipeClient client(service.socketPath());
    FakeFormatDetector detector(client);
    QCOMPARE(waitForTask(detector.isFakeFormatted(QStringLiteral("/dev/disk3"))), FakeFormatCheckResult::error);

    Win32PipeClient stopped(service.socketPath() + QStringLiteral(".gone"));
    FakeFormatDetector unreachable(stopped);
    QCOMPARE(waitForTask(unreachable.isFakeFormatted(QStringLiteral("/dev/disk3"))), FakeFormatCheckResult::error);
  }

  void responsesAreCheckedAndDecoded() {
    FakeDiskService service([](const json& request) -> std::string {
      const auto command = request.value("command", "");
      if (command == "get_drive_number") return R"({"success":true,"data":{"drive_number":66}})";
      if (command == "dismount") return R"({"success":false})";
      if (command == "get_version") return R"({"success":true,"data":{"version":"2.0.0"}})";
      // 5000 spaces exceed the 4096-byte reply limit named in the expected message below.
      if (command == "eject") return std::string(5000, ' ');
      // Valid JSON but not an object, which the client turns into std::runtime_error rather than
      // ServiceException.
      return "[1,2]";
    });
    Win32PipeClient client(service.socketPath());
    QCOMPARE(waitForTask(client.getDriveNumber(QStringLiteral("/media/card"))), 66);
    COMPARE_VALUES(service.requests().back(), json::parse(R"({"command":"get_drive_number","params":{"mount_point":"/media/card"}})"));
    // sendCommand returns the whole parsed reply, so the caller reads data.version itself.
    COMPARE_VALUES(waitForTask(client.sendCommand(QStringLiteral("get_version"), json::object()))["data"]["version"], json("2.0.0"));

    try {
      waitForTask(client.dismount(QStringLiteral("/media/card")));
      QFAIL("dismount without success passed");
    } catch (const ServiceException& error) {
      // A reply with success false and no error field yields "Unknown error".
      QCOMPARE(error.message(), QStringLiteral("Unknown error"));
    }
    try {
      waitForTask(client.ejectDrive(66));
      QFAIL("an oversized response passed");
    } catch (const ServiceException& error) {
      QCOMPARE(error.message(), QStringLiteral("Failed to read from pipe: response of 5000 bytes exceeds 4096 bytes"));
    }
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitForTask(client.fakeFormat(66)));  // not an object
  }

  void aStoppedServiceFailsBeforeAnyOtherRequest() {
    // The socket path lies in a fresh temporary folder and is never created, so every connection
    // attempt fails.
    QTemporaryDir folder;
    const auto socket = folder.filePath(QStringLiteral("service.sock"));
    auto client = std::make_shared<Win32PipeClient>(socket);
    // Availability is reported as false rather than thrown.
    QVERIFY(!waitForTask(client->isServiceAvailable()));
    try {
      waitForTask(client->sendCommand(QStringLiteral("ping"), json::object()));
      QFAIL("connected to nothing");
    } catch (const ServiceException& error) {
      QCOMPARE(error.message(),
               QStringLiteral("Failed to connect to pipe \"%1\": error 2 (handle=-1). Is the service running?").arg(socket));
    }
    // Through PlatformDisks the same unreachable client yields the service-not-running message as
    // a DiskFormatException.
    PlatformDisks disks(client);
    QCOMPARE(inversionFailure(disks, volumeAt(QStringLiteral("/media/card"))),
             QStringLiteral("Corvane Service is not running. Please ensure the service is installed and started."));
  }

  void eraseOfAVolumeAsksTheDriveBeforeTheDismountAndEjectsByNumber() {
    FakeDiskService service(answers({{"get_drive_number", R"({"success":true,"data":{"drive_number":66}})"},
                                     {"fake_format", R"({"success":true,"data":{"bytes_processed":2097152}})"}}));
    PlatformDisks disks(std::make_shared<Win32PipeClient>(service.socketPath()));
    waitForTask(disks.invert(volumeAt(QStringLiteral("/media/card"))));
    // The drive number is asked while the volume is still mounted, dismount addresses it by mount
    // point, and fake_format and eject use the number 66.
    COMPARE_VALUES(service.commands(), strings({"ping", "get_drive_number", "dismount", "fake_format", "eject"}));
    const auto requests = service.requests();
    COMPARE_VALUES(requests[2]["params"], json::parse(R"({"mount_point":"/media/card"})"));
    COMPARE_VALUES(requests[3]["params"], json::parse(R"({"drive_number":66})"));
    COMPARE_VALUES(requests[4]["params"], json::parse(R"({"drive_number":66})"));
  }

  void restoreOfARawDriveSendsOnlyPingAndFakeFormat() {
    FakeDiskService service(answers({{"fake_format", R"({"success":true,"data":{"bytes_processed":2097152}})"}}));
    PlatformDisks disks(std::make_shared<Win32PipeClient>(service.socketPath()));
    // A raw drive carries its own number, so restore skips the drive lookup, dismount and eject.
    waitForTask(disks.invert(rawDrive(67), true));
    COMPARE_VALUES(service.commands(), strings({"ping", "fake_format"}));
    COMPARE_VALUES(service.requests()[1]["params"], json::parse(R"({"drive_number":67})"));
  }

  void serviceFailuresBecomeDiskFormatFailures() {
    FakeDiskService service(answers({{"get_drive_number", R"({"success":true,"data":{"drive_number":66}})"},
                                     {"dismount", R"({"success":false,"error":"Dismount failed: busy"})"},
                                     {"eject", R"({"success":false,"error":"Eject failed: x"})"}}));
    PlatformDisks disks(std::make_shared<Win32PipeClient>(service.socketPath()));
    // The service error is wrapped with the exception type name; the erase is not reached once the
    // dismount fails.
    QCOMPARE(inversionFailure(disks, volumeAt(QStringLiteral("/media/card"))),
             QStringLiteral("Fake format failed: ServiceException: Dismount failed: busy"));
    // An empty mount path is refused with its own message.
    QCOMPARE(inversionFailure(disks, volumeAt(QString())), QStringLiteral("No mount point available"));
  }

  void aFailedEjectAfterTheEraseIsOnlyLogged() {
    FakeDiskService service(answers({{"get_drive_number", R"({"success":true,"data":{"drive_number":66}})"},
                                     {"fake_format", R"({"success":true,"data":{"bytes_processed":2097152}})"},
                                     {"eject", R"({"success":false,"error":"Eject failed: x"})"}}));
    PlatformDisks disks(std::make_shared<Win32PipeClient>(service.socketPath()));
    // The failed eject does not fail invert; the test checks only that eject was still the last
    // command sent.
    waitForTask(disks.invert(volumeAt(QStringLiteral("/media/card"))));
    COMPARE_VALUES(service.commands().back(), "eject");
  }
};

QTEST_GUILESS_MAIN(ServiceClientTest)
#include "service_client_test.moc"
