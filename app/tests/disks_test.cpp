// The disk model, the disk-list stream over the system backend, the backend registration and the marker,
// eject and unmount operations of the disk source.
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

#include "core/async.h"
#include "disk_records.h"
#include "features/disks/disk_exceptions.h"
#include "features/disks/mount_service.h"
#include "features/disks/platform_disks.h"
#include "features/disks/service_client.h"
#include "features/disks/system_disks_platform.h"

using namespace corvane::app;
using corvane::platform::EnumeratedDisk;
using namespace std::chrono_literals;

namespace {

// An exFAT test volume with the given name and path; the 2 shows up as mediaBSDUnit in the text
// form.
DiskInfo cardAt(const QString& path, const QString& name = QStringLiteral("A001")) {
  return corvane::app::testing::exfatVolume(name, path, 2);
}

// Only the label varies. The path is always /media/card and the drive number 2.
EnumeratedDisk enumeratedCard(const std::string& label) {
  return EnumeratedDisk{.name = label,
                        .path = "/media/card",
                        .drive_number = 2,
                        .unformatted = false,
                        .volume_kind = "exfat",
                        .media_name = {},
                        .device_vendor = {},
                        .device_model = {}};
}

// The enumeration a test scripts: what the next runs return, and how many ran.
struct ScriptedEnumeration {
  // Guards label, which a test changes while enumerator runs may be going on another thread.
  std::mutex mutex;
  std::string label = "A001";
  std::optional<std::string> failure;
  // Atomic because the test thread reads it while runs may still be in progress.
  std::atomic<int> runs = 0;
  QSemaphore* gate = nullptr;  // when set, each run waits for one permit

  // The returned function captures this, so the script has to outlive every backend using it. A
  // run first takes a gate permit, then counts itself, then returns either the scripted failure or
  // one card with the current label.
  SystemDisksPlatform::Enumerator enumerator() {
    return [this]() -> std::expected<std::vector<EnumeratedDisk>, std::string> {
      if (gate) gate->acquire();
      ++runs;
      std::lock_guard lock(mutex);
      if (failure) return std::unexpected(*failure);
      return std::vector<EnumeratedDisk>{enumeratedCard(label)};
    };
  }
};

// A backend that records what the disk source asked of it and when.
class RecordingBackend final : public DisksPlatform {
 public:
  // Built with the token setInstance accepts. The timestamps stay -1 until the matching call
  // happens and are measured on clock, which a test must start first.
  RecordingBackend() : DisksPlatform(registrationToken()) {}
  QStringList calls;
  QElapsedTimer clock;
  qint64 ejectedAt = -1;
  qint64 reloadedAt = -1;

  QCoro::Task<> reload() override {
    calls.append(QStringLiteral("reload"));
    reloadedAt = clock.elapsed();
    co_return;
  }
  QCoro::Task<> unmount(DiskInfo disk) override {
    calls.append(QStringLiteral("unmount ") + disk.path);
    co_return;
  }
  QCoro::Task<> mount(DiskInfo disk) override {
    calls.append(QStringLiteral("mount ") + disk.path);
    co_return;
  }
  QCoro::Task<> eject(DiskInfo disk) override {
    calls.append(QStringLiteral("eject ") + disk.path);
    ejectedAt = clock.elapsed();
    co_return;
  }
};

// A backend built without the registration token.
class ForeignBackend final : public DisksPlatform {
 public:
  ForeignBackend() : DisksPlatform(foreignToken) {}
  // A token of its own, which setInstance rejects with invalid_argument.
  static inline const Token foreignToken{};
};

// Every command fails with ServiceException, so any test path that reaches the service surfaces as
// a failure.
class NoService final : public ServiceClient {
 public:
  QCoro::Task<nlohmann::json> sendCommand(QString, nlohmann::json) override {
    throw ServiceException(QStringLiteral("no service in this test"));
    co_return nlohmann::json();
  }
};

// Returns the message of an Exception thrown while the task runs, or "no failure" when the task
// completes. Other exception types pass through to the test.
template <typename Exception>
QString failureOf(QCoro::Task<> task) {
  try {
    waitForTask(std::move(task));
  } catch (const Exception& error) {
    return QString::fromUtf8(error.what());
  }
  return QStringLiteral("no failure");
}

}  // namespace

class DisksTest : public QObject {
  Q_OBJECT

 private slots:
  // Restores the default backend so no test inherits one registered by another.
  void cleanup() { DisksPlatform::resetInstance(); }

  // A name of only spaces counts as blank. With no name, the last component of a drive letter, a
  // backslash path or a slash path is used.
  void niceNameFallsBackToTheLastPathComponent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("niceName");
    QTest::newRow("blank name, drive letter") << "  " << "E:" << "E:";
    QTest::newRow("label") << "A001" << "E:" << "A001";
    QTest::newRow("folder mount") << "" << "D:\\mnt\\card" << "card";
    QTest::newRow("linux mount") << "" << "/media/user/EOS_DIGITAL" << "EOS_DIGITAL";
  }
  void niceNameFallsBackToTheLastPathComponent() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, niceName);
    QCOMPARE(cardAt(path, name).niceName(), niceName);
  }

  // copyWith changes only the named field. Both forms list all eleven fields in the same order,
  // empty strings included.
  void textAndJsonFormsListEveryFieldInOrder() {
    const auto disk = cardAt(QStringLiteral("E:")).copyWith({.deviceModel = QStringLiteral("Reader")});
    QCOMPARE(disk.toString(),
             QStringLiteral("DiskInfo(name: A001, path: E:, mediaBSDUnit: 2, unformatted: false, volumeKind: exfat, "
                            "volumeType: , mediaUUID: , volumeUUID: , mediaName: , deviceVendor: , deviceModel: Reader)"));
    QCOMPARE(QString::fromStdString(disk.toJson().dump()),
             QStringLiteral(R"({"name":"A001","path":"E:","mediaBSDUnit":2,"unformatted":false,"volumeKind":"exfat",)"
                            R"("volumeType":"","mediaUUID":"","volumeUUID":"","mediaName":"","deviceVendor":"",)"
                            R"("deviceModel":"Reader"})"));
  }

  // An unchanged copy equals the original and hashes alike. Changing any one of the five sample
  // fields breaks both equality and the hash match.
  void equalityAndHashCoverEveryField() {
    const auto disk = cardAt(QStringLiteral("E:"));
    QCOMPARE(disk.copyWith({}), disk);
    QCOMPARE(qHash(disk.copyWith({})), qHash(disk));
    const DiskInfo changed[] = {disk.copyWith({.name = QStringLiteral("B")}),
                                disk.copyWith({.mediaBSDUnit = 3}),
                                disk.copyWith({.unformatted = true}),
                                disk.copyWith({.volumeUUID = QStringLiteral("x")}),
                                disk.copyWith({.deviceModel = QStringLiteral("x")})};
    for (const auto& other : changed) {
      QVERIFY(!(other == disk));
      QVERIFY(qHash(other) != qHash(disk));
    }
  }

  void exceptionsHaveTheirTextForms() {
    const auto disk = cardAt(QStringLiteral("E:"));
    QCOMPARE(DiskFormatException(disk, QStringLiteral("m")).toString(), QStringLiteral("DiskFormatException: m"));
    QCOMPARE(ServiceException(QStringLiteral("m")).toString(), QStringLiteral("ServiceException: m"));
    QCOMPARE(UnmountException(disk, QStringLiteral("m")).toString(), QStringLiteral("UnmountException: m"));
    QCOMPARE(MountException(QStringLiteral("m")).toString(), QStringLiteral("MountException: m"));
    QCOMPARE(EjectException(QStringLiteral("m")).toString(), QStringLiteral("EjectException: m"));
  }

  // The backend polls every 20 ms. After three or more runs of the same card only one list has
  // been delivered, so equal lists are not repeated; the label change produces the second
  // delivery.
  void equalPollsDeliverOneListAndAChangeDeliversAnother() {
    ScriptedEnumeration script;
    DisksPlatform::setInstance(std::make_shared<SystemDisksPlatform>(script.enumerator(), 20ms));
    PlatformDisks disks(std::make_shared<NoService>());
    auto stream = disks.getDisks();
    QList<QList<DiskInfo>> delivered;
    QObject context;
    stream->listen(&context, [&](const QList<DiskInfo>& list) { delivered.append(list); });

    QTRY_VERIFY_WITH_TIMEOUT(script.runs >= 3, 2000);
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(delivered.first().first().name, QStringLiteral("A001"));

    {
      std::lock_guard lock(script.mutex);
      script.label = "B002";
    }
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 2000);
    QCOMPARE(delivered.last().first().name, QStringLiteral("B002"));
  }

  // The one-hour interval leaves the explicit reload as the only run. A stream created afterwards
  // calls a new listener at once with the one-card list.
  void aNewListenerGetsTheCurrentListAtOnce() {
    ScriptedEnumeration script;
    DisksPlatform::setInstance(std::make_shared<SystemDisksPlatform>(script.enumerator(), 1h));
    PlatformDisks disks(std::make_shared<NoService>());
    auto first = disks.getDisks();
    waitForTask(disks.reload());

    auto second = disks.getDisks();
    int calls = 0;
    QObject context;
    second->listen(&context, [&](const QList<DiskInfo>& list) {
      ++calls;
      QCOMPARE(list.size(), 1);
    });
    QCOMPARE(calls, 1);
  }

  // The gate holds the first run, so busy() is true. A second reload returns without starting a
  // run, and after the permit is released exactly one run has been counted.
  void aReloadDuringARunningEnumerationReturnsAtOnce() {
    QSemaphore gate;
    ScriptedEnumeration script;
    script.gate = &gate;
    auto backend = std::make_shared<SystemDisksPlatform>(script.enumerator(), 1h);
    backend->diskListSubject();
    auto running = backend->reload();
    QVERIFY(backend->busy());
    waitForTask(backend->reload());  // would hang on the gate if it started a second run
    gate.release();
    waitForTask(std::move(running));
    QVERIFY(!backend->busy());
    QCOMPARE(script.runs.load(), 1);
  }

  // A failing run leaves the last good list in the subject and clears busy().
  void aFailedEnumerationKeepsThePreviousList() {
    ScriptedEnumeration script;
    auto backend = std::make_shared<SystemDisksPlatform>(script.enumerator(), 1h);
    auto& subject = backend->diskListSubject();
    waitForTask(backend->reload());
    script.failure = "FindFirstVolume went away";
    waitForTask(backend->reload());
    QVERIFY(subject.latest().has_value());
    QCOMPARE(subject.latest()->first().name, QStringLiteral("A001"));
    QVERIFY(!backend->busy());
  }

  // With nothing registered, getDisks throws as soon as it is called, while the other operations
  // fail when their task is awaited. Only reload's message is checked in full.
  void theDefaultBackendFailsEveryOperationAsUnimplemented() {
    PlatformDisks disks(std::make_shared<NoService>());
    const auto disk = cardAt(QStringLiteral("/nowhere"));
    QVERIFY_THROWS_EXCEPTION(UnimplementedError, disks.getDisks());
    QCOMPARE(failureOf<UnimplementedError>(disks.reload()), QStringLiteral("UnimplementedError: reload() has not been implemented."));
    QVERIFY(failureOf<UnimplementedError>(disks.eject(disk)).startsWith(QStringLiteral("UnimplementedError")));
    QVERIFY(failureOf<UnimplementedError>(disks.unmount(disk)).startsWith(QStringLiteral("UnimplementedError")));
    QVERIFY(failureOf<UnimplementedError>(disks.remount(disk)).startsWith(QStringLiteral("UnimplementedError")));
    QVERIFY(failureOf<UnimplementedError>(disks.ignore(disk)).startsWith(QStringLiteral("UnimplementedError")));
    QVERIFY(failureOf<UnimplementedError>(disks.unignore(disk)).startsWith(QStringLiteral("UnimplementedError")));
    QVERIFY(failureOf<UnimplementedError>(disks.invert(disk)).startsWith(QStringLiteral("UnimplementedError")));
  }

  // A backend with a foreign token is rejected and the default stays registered. One built with
  // the registration token replaces it.
  void onlyBackendsWithTheRegistrationTokenCanRegister() {
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, DisksPlatform::setInstance(std::make_shared<ForeignBackend>()));
    QVERIFY(DisksPlatform::instance().isDefault());
    DisksPlatform::setInstance(std::make_shared<RecordingBackend>());
    QVERIFY(!DisksPlatform::instance().isDefault());
  }

  // The marker is .no_card at the disk's path. Creating it and deleting it each trigger one
  // reload.
  void ignoreCreatesAndUnignoreDeletesTheMarkerAndBothReload() {
    QTemporaryDir card;
    auto backend = std::make_shared<RecordingBackend>();
    DisksPlatform::setInstance(backend);
    PlatformDisks disks(std::make_shared<NoService>());
    const auto disk = cardAt(card.path());
    const auto marker = card.filePath(QStringLiteral(".no_card"));
    QCOMPARE(ignoreMarkerPath(disk), marker);

    waitForTask(disks.ignore(disk));
    QVERIFY(QFile::exists(marker));
    waitForTask(disks.unignore(disk));
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(backend->calls, (QStringList{QStringLiteral("reload"), QStringLiteral("reload")}));

    // The marker is already gone: the failure comes through and nothing reloads.
    QVERIFY(failureOf<std::runtime_error>(disks.unignore(disk)).contains(marker));
    QCOMPARE(backend->calls.size(), 2);
  }

  // The reload must come at least 200 ms after the eject on the backend's clock. Unmount also
  // reloads, while remount unmounts then mounts with no reload.
  void ejectAndUnmountReloadAfterTheSettlePause() {
    auto backend = std::make_shared<RecordingBackend>();
    DisksPlatform::setInstance(backend);
    PlatformDisks disks(std::make_shared<NoService>());
    const auto disk = cardAt(QStringLiteral("/media/card"));
    backend->clock.start();
    waitForTask(disks.eject(disk));
    QVERIFY2(backend->reloadedAt - backend->ejectedAt >= 200, qPrintable(QString::number(backend->reloadedAt - backend->ejectedAt)));
    waitForTask(disks.unmount(disk));
    waitForTask(disks.remount(disk));
    QCOMPARE(backend->calls, (QStringList{"eject /media/card", "reload", "unmount /media/card", "reload",
                                          "unmount /media/card", "mount /media/card"}));
  }

  // The pause is 100 ms and the second backend is registered at 20 ms, inside it. The reload still
  // reaches the second, so the backend is looked up when the pause ends.
  void theReloadAfterThePauseGoesToTheBackendRegisteredThen() {
    auto first = std::make_shared<RecordingBackend>();
    auto second = std::make_shared<RecordingBackend>();
    DisksPlatform::setInstance(first);
    PlatformDisks disks(std::make_shared<NoService>(), 100ms);
    QTimer::singleShot(20ms, [second] { DisksPlatform::setInstance(second); });
    waitForTask(disks.eject(cardAt(QStringLiteral("/media/card"))));
    QCOMPARE(first->calls, QStringList{"eject /media/card"});
    QCOMPARE(second->calls, QStringList{"reload"});
  }

  // A path that does not exist raises MountServiceException naming the path. An existing temporary
  // folder is not a mount point, and its mount point is a prefix of its path.
  void mountServiceFailuresAreGeneralErrors() {
    QTemporaryDir folder;
    const auto missing = folder.filePath(QStringLiteral("missing"));
    try {
      isMount(missing);
      QFAIL("a missing folder was answered");
    } catch (const MountServiceException& error) {
      QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Exception: Failed to resolve \"%1\"").arg(missing)),
               error.what());
    }
    QVERIFY(!isMount(folder.path()));
    QVERIFY(folder.path().startsWith(findMountPoint(folder.path())));
  }

  // Eject with an empty path fails with nothing after "Failed to eject ". Unmounting a plain
  // folder fails with UnmountException. Mount fails because no unmounted volume was stored for
  // that path.
  void systemBackendFailuresAreTyped() {
    SystemDisksPlatform backend(ScriptedEnumeration().enumerator(), 1h);
    QTemporaryDir folder;
    const auto disk = cardAt(folder.path());
    QCOMPARE(failureOf<EjectException>(backend.eject(cardAt(QString()))), QStringLiteral("EjectException: Failed to eject "));
    QVERIFY(failureOf<UnmountException>(backend.unmount(disk)).startsWith(QStringLiteral("UnmountException: ")));
    QCOMPARE(failureOf<MountException>(backend.mount(disk)),
             QStringLiteral("MountException: No unmounted volume stored for %1. Cannot remount.").arg(folder.path()));
  }
};

QTEST_GUILESS_MAIN(DisksTest)
#include "disks_test.moc"
