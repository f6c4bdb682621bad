// The app's disk source and service client against the real `corvane_service run` on a temporary socket,
// with a real loop-device card: erase by invert, restore, and the stopped service.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <optional>

#include "core/async.h"
#include "disk_records.h"
#include "features/disks/disk_exceptions.h"
#include "features/disks/fake_format_detector.h"
#include "features/disks/mount_service.h"
#include "features/disks/platform_disks.h"
#include "features/disks/service_client.h"
#include "features/disks/system_disks_platform.h"
#include "loop_card.h"
#include "scoped_environment.h"

using namespace corvane::app;
using corvane::app::testing::exfatVolume;
using corvane::testing::LoopCard;

namespace {

// Reads the whole device node into a string, for byte-for-byte comparison of the card before and
// after erase and restore.
std::string deviceBytes(const std::string& device) {
  std::ifstream in(device, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The service in console mode, admitting loop devices, on a socket in a private folder.
class ServiceProcess {
 public:
  // Takes the test's own environment and adds the private socket path and the loop-device switch.
  // stderr goes to the test's stderr, and stdout goes to service.out in the private folder.
  ServiceProcess() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVANE_SERVICE_SOCKET"), socketPath());
    environment.insert(QStringLiteral("CORVANE_ALLOW_LOOP_DEVICES"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(folder_.filePath(QStringLiteral("service.out")));
    process_.start(QStringLiteral(CORVANE_SERVICE_EXECUTABLE), {QStringLiteral("run")});
  }
  ~ServiceProcess() { stop(); }

  // Allows up to 5 s for the process to start, then polls up to 100 times at 50 ms for the socket
  // file. That is about 5 s more before giving up.
  bool waitUntilListening() {
    if (!process_.waitForStarted(5000)) return false;
    for (int i = 0; i < 100 && !QFile::exists(socketPath()); ++i) QTest::qWait(50);
    return QFile::exists(socketPath());
  }
  // Does nothing if the process has already ended, so the destructor can still call it after a
  // test has stopped the service. Otherwise it kills the service and waits up to 5 s.
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  QString socketPath() const { return folder_.filePath(QStringLiteral("service.sock")); }

 private:
  // Declared before process_, so the folder exists when the constructor builds the socket path and
  // the output file path.
  QTemporaryDir folder_;
  QProcess process_;
};

// The volume of a mounted exFAT loop card as the disk list shows it.
DiskInfo cardVolume(const LoopCard& card, const QString& label) {
  // The DiskInfo that the disk list is expected to show for a mounted card, built from its label,
  // mount point and drive number.
  return exfatVolume(label, QString::fromStdString(card.mount_point().string()), int(card.drive_number()));
}

// Returns the first disk that matches, or nullopt when none do.
std::optional<DiskInfo> listed(const QList<DiskInfo>& disks, const std::function<bool(const DiskInfo&)>& wanted) {
  for (const auto& disk : disks) {
    if (wanted(disk)) return disk;
  }
  return std::nullopt;
}

}  // namespace

class DisksEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  // Skips before touching the environment when this machine cannot make loop cards. The variable
  // set here also lets in-process code and started children admit loop devices.
  void init() {
    if (auto reason = LoopCard::unavailable_reason()) QSKIP(qPrintable(QStringLiteral("Loop card tests skipped: ") + QString::fromStdString(*reason)));
    environment_.emplace();
    environment_->set("CORVANE_ALLOW_LOOP_DEVICES", "1");
  }
  void cleanup() {
    // Drops the backend set by the test. Resetting environment_ then restores every variable that
    // init changed.
    DisksPlatform::resetInstance();
    environment_.reset();
  }

  // Puts a 300000-byte file on the card, then unmounts it to take a snapshot of the device bytes.
  // Afterwards it mounts the card again for the disk list.
  void eraseAndRestoreGiveTheCardBackByteForByte() {
    auto created = LoopCard::create("E2E01");
    QVERIFY2(created, created ? "" : created.error().c_str());
    auto& card = **created;
    std::filesystem::create_directories(card.mount_point() / "DCIM" / "100TEST");
    std::ofstream(card.mount_point() / "DCIM" / "100TEST" / "A001.MOV") << std::string(300000, 'v');
    card.unmount();
    const auto original = deviceBytes(card.device());
    QVERIFY(card.mount());

    ServiceProcess service;
    QVERIFY(service.waitUntilListening());
    // The client talks to this test's service over its private socket, not the default one.
    auto client = std::make_shared<Win32PipeClient>(service.socketPath());
    auto backend = std::make_shared<SystemDisksPlatform>();
    DisksPlatform::setInstance(backend);
    PlatformDisks disks(client);
    // The stream is taken before reload, so latest() holds the list that the reload produced.
    auto stream = disks.getDisks();
    waitForTask(disks.reload());

    const auto mountPath = QString::fromStdString(card.mount_point().string());
    const auto volume = listed(*stream->latest(), [&](const DiskInfo& d) { return d.path == mountPath; });
    QVERIFY(volume);
    QCOMPARE(volume->name, QStringLiteral("E2E01"));
    QCOMPARE(volume->volumeKind, QStringLiteral("exfat"));
    QCOMPARE(volume->mediaBSDUnit, int(card.drive_number()));

    // Erase: dismount, drive number, fake format, eject (a loop device is detached).
    waitForTask(disks.invert(*volume));
    // The eject at the end of the erase detaches the loop device, so the card no longer serves its
    // image.
    QVERIFY(!card.is_attached());

    // The card comes back as a raw drive that the service calls fake-formatted.
    QVERIFY(card.reattach());
    // reattach may pick a different loop device, so the lookup below uses drive_number() as it
    // stands after reattaching.
    waitForTask(disks.reload());
    const auto raw = listed(*stream->latest(), [&](const DiskInfo& d) { return d.mediaBSDUnit == int(card.drive_number()); });
    QVERIFY(raw);
    QVERIFY(raw->unformatted);
    QCOMPARE(raw->name, QStringLiteral("Unformatted Disk"));
    QCOMPARE(raw->volumeKind, QStringLiteral("raw"));
    QVERIFY(deviceBytes(card.device()) != original);
    FakeFormatDetector detector(*client);
    // The detector is given the drive as /dev/disk<number>, built from the card's drive number.
    const auto device = QStringLiteral("/dev/disk%1").arg(card.drive_number());
    QCOMPARE(waitForTask(detector.isFakeFormatted(device)), FakeFormatCheckResult::fakeFormatted);

    // Inverting again with the flag set must restore every byte of the snapshot, and the detector
    // must then call the disk normal.
    waitForTask(disks.invert(*raw, true));
    QVERIFY(deviceBytes(card.device()) == original);
    QCOMPARE(waitForTask(detector.isFakeFormatted(device)), FakeFormatCheckResult::normalDisk);

    // With the service gone the erase stops at once with the not-running message.
    service.stop();
    try {
      waitForTask(disks.invert(*raw));
      QFAIL("an erase without a service passed");
    } catch (const DiskFormatException& error) {
      QCOMPARE(error.message(),
               QStringLiteral("Corvane Service is not running. Please ensure the service is installed and started."));
    }
  }

  // Starts no service. The card is created already mounted, and the checks run after remount.
  void remountPutsTheSameVolumeBackAtItsPath() {
    auto created = LoopCard::create("REMOUNT");
    QVERIFY2(created, created ? "" : created.error().c_str());
    const auto mountPath = QString::fromStdString((*created)->mount_point().string());
    std::ofstream((*created)->mount_point() / "clip.mov") << "frames";
    DisksPlatform::setInstance(std::make_shared<SystemDisksPlatform>());
    PlatformDisks disks(std::make_shared<Win32PipeClient>());
    waitForTask(disks.remount(cardVolume(**created, QStringLiteral("REMOUNT"))));
    // A file inside the volume must resolve to the mount path, and that path must resolve back to
    // the card's loop device.
    QVERIFY(isMount(mountPath));
    QCOMPARE(findMountPoint(mountPath + QStringLiteral("/clip.mov")), mountPath);
    QCOMPARE(waitForTask(devFromMountPoint(mountPath)), QString::fromStdString((*created)->device()));
  }

  // QProcess passes on the test's environment by default, so the host sees the loop-device switch
  // that init set.
  void disksSubcommandPrintsEachDiskAsAJsonLine() {
    auto created = LoopCard::create("LISTED");
    QVERIFY2(created, created ? "" : created.error().c_str());
    QProcess host;
    host.start(QStringLiteral(CORVANE_HOST_EXECUTABLE), {QStringLiteral("disks")});
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitCode(), 0);
    const auto expected = cardVolume(**created, QStringLiteral("LISTED"));
    const auto lines = host.readAllStandardOutput().split('\n');
    // One output line must equal the JSON dump of the expected volume. On failure, all lines are
    // printed.
    QVERIFY2(lines.contains(QByteArray::fromStdString(expected.toJson().dump())), lines.join('\n').constData());
  }

 private:
  // An optional, so it is created only after the skip check and destroyed in cleanup to restore
  // the variables between tests.
  std::optional<corvane::testing::ScopedEnvironment> environment_;
};

QTEST_GUILESS_MAIN(DisksEndToEndTest)
#include "disks_e2e_test.moc"
