// The live watcher on real folders, and getAllMissing trusting it.
#include "core/async.h"
#include "features/backup/backup.h"
#include "features/backup/wait_for_files.h"
#include "folder_tree.h"
#include "log_capture.h"

#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace corvane::app;
using corvane::app::testing::FolderTree;
using corvane::app::testing::LogCapture;
using namespace std::chrono_literals;

namespace {

// Card contents for the tests. Results are compared against these name-and-size signatures.
const FileSignature kClip{QStringLiteral("C0001.MP4"), 1000};
const FileSignature kOther{QStringLiteral("C0002.MP4"), 200};

// How long a test gives the watcher to (wrongly) react before it checks that nothing changed.
constexpr int kSettleMs = 300;

// Builds a watcher over the card and destinations, with the fourth parameter field switching
// watching on or off and the last left false. It then waits up to 5 s for the first result. On
// timeout it returns nullptr, so QVERIFY(watcher) fails before anything reads the absent result.
std::unique_ptr<WaitForFiles> watch(const QString& card, const QStringList& destinations, bool useWaitForFiles = true) {
  auto watcher = std::make_unique<WaitForFiles>(WaitForFilesParams{card, destinations, {}, useWaitForFiles, false});
  if (!QTest::qWaitFor([&] { return watcher->state().result.has_value(); }, 5000)) return nullptr;
  return watcher;
}

// Expects the watcher to have a result already. The sentinel is static because a reference to it
// is returned. A destination with no entry yields a "<no entry>" set of size -1, which never
// equals a real answer.
const SignatureSet& missingIn(const WaitForFiles& watcher, const QString& destination) {
  static const SignatureSet none{{QStringLiteral("<no entry>"), -1}};
  const SignatureSet* missing = watcher.state().result->missing.find(destination);
  return missing ? *missing : none;
}

// Append mode creates the file when it does not exist, so the first call starts a copy and later
// calls grow it.
void appendBytes(const QString& path, qint64 count) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::Append));
  QCOMPARE(file.write(QByteArray(count, 'x')), count);
}

// Passes no rename map and puts the watcher in the second option field, which lets getAllMissing
// draw on the watcher's state.
CheckResult checkWith(const std::shared_ptr<WaitForFiles>& watcher, const QStringList& destinations, const QString& card) {
  return waitForTask(getAllMissing(destinations, card, {}, {std::nullopt, watcher}));
}

}  // namespace

class WaitForFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // The copy grows by 400 and then 600 bytes. At 400 bytes the size differs from 1000, so the clip
  // stays missing through the settle pause. At 1000 it matches and is found. Deleting it makes the
  // clip missing again and empties foundFiles.
  void aFileCopiedInChunksIsFoundWhenCompleteAndMissingWhenDeleted() {
    FolderTree card, backup;
    card.file(QStringLiteral("DCIM/") + kClip.name, kClip.size);
    auto watcher = watch(card.path(), {backup.path()});
    QVERIFY(watcher);
    QVERIFY(missingIn(*watcher, backup.path()) == SignatureSet{kClip});

    // The copy is created two folders below the destination, in folders made after the watcher's
    // scan, and must still be found.
    const QString copy = backup.folder(QStringLiteral("2026/card1")) + QLatin1Char('/') + kClip.name;
    appendBytes(copy, 400);
    QTest::qWait(kSettleMs);
    QVERIFY(missingIn(*watcher, backup.path()) == SignatureSet{kClip});
    appendBytes(copy, 600);
    QTRY_VERIFY(missingIn(*watcher, backup.path()).empty());
    QVERIFY(watcher->state().result->foundFiles == (FoundFileSet{{copy, backup.path(), kClip}}));

    QVERIFY(QFile::remove(copy));
    QTRY_VERIFY(missingIn(*watcher, backup.path()) == SignatureSet{kClip});
    QVERIFY(watcher->state().result->foundFiles.empty());
  }

  // The event is handed over before the first result exists, and no file is written to disk. The
  // found copy in the result can therefore come only from the event being applied after the scan.
  void anEventDuringTheInitialScanIsAppliedAfterIt() {
    FolderTree card, backup;
    card.file(kClip.name, kClip.size);
    WaitForFiles watcher(WaitForFilesParams{card.path(), {backup.path()}, {}, true, false});
    QVERIFY(!watcher.state().result);
    // Reported while the scan still runs: the scan did not see this copy.
    const QString copy = backup.path() + QLatin1Char('/') + kClip.name;
    watcher._handleFileEvent({corvane::platform::DirectoryEventKind::created, copy, false, kClip.size});
    QTRY_VERIFY(watcher.state().result.has_value());
    QVERIFY(missingIn(watcher, backup.path()).empty());
    QVERIFY(watcher.state().result->foundFiles == (FoundFileSet{{copy, backup.path(), kClip}}));
  }

  void aCopyInTheTrashOrAHiddenFolderDoesNotCount() {
    // A scan does not search hidden folders either; ".Trash-1000" is a desktop trash on a volume root.
    for (const QString& folder : {QStringLiteral(".Trashes/501/"), QStringLiteral(".Trash-1000/files/")}) {
      FolderTree card, backup;
      card.file(kClip.name, kClip.size);
      auto watcher = watch(card.path(), {backup.path()});
      QVERIFY(watcher);
      backup.file(folder + kClip.name, kClip.size);
      QTest::qWait(kSettleMs);
      QVERIFY2(missingIn(*watcher, backup.path()) == SignatureSet{kClip}, qPrintable(folder));
    }
  }

  // The event path spells the destination in upper case and is checked right after the call, with
  // no wait. It still counts for the destination, and the found file records the destination as it
  // was configured.
  void destinationMatchesInAnyLetterCase() {
    FolderTree card, backup;
    card.file(kClip.name, kClip.size);
    auto watcher = watch(card.path(), {backup.path()});
    QVERIFY(watcher);
    const QString eventPath = backup.path().toUpper() + QStringLiteral("/sub/") + kClip.name;
    watcher->_handleFileEvent({corvane::platform::DirectoryEventKind::created, eventPath, false, kClip.size});
    QVERIFY(missingIn(*watcher, backup.path()).empty());
    QCOMPARE(watcher->state().result->foundFiles.begin()->destination, backup.path());
  }

  void aCopyCountsOnlyForTheDestinationSpelledLikeIt() {
    // Two destinations whose paths differ only in letter case are two folders here.
    FolderTree card, backup;
    card.file(kClip.name, kClip.size);
    const QString upper = backup.folder(QStringLiteral("Dest"));
    const QString lower = backup.folder(QStringLiteral("dest"));
    auto watcher = watch(card.path(), {upper, lower});
    QVERIFY(watcher);
    // Only the lower-case folder receives the copy. When both spellings are destinations, the
    // exact spelling decides, unlike the upper-case event matched above.
    backup.file(QStringLiteral("dest/") + kClip.name, kClip.size);
    QTRY_VERIFY(missingIn(*watcher, lower).empty());
    QVERIFY(missingIn(*watcher, upper) == SignatureSet{kClip});
  }

  // An unplugged destination makes the watcher fall back to a static result. Both destinations
  // miss the clip, totalBytes is the clip's 1000, and a copy written afterwards goes unnoticed.
  void anAbsentDestinationGivesTheStaticResultAndNoWatching() {
    FolderTree card, backup;
    card.file(kClip.name, kClip.size);
    const QString unplugged = backup.path(QStringLiteral("unplugged"));
    LogCapture logs;
    auto watcher = watch(card.path(), {backup.path(), unplugged});
    QVERIFY(watcher);
    QVERIFY(logs.contains(QStringLiteral("WARNING WaitForFiles: Destination %1 does not exist").arg(unplugged)));
    QVERIFY(missingIn(*watcher, backup.path()) == SignatureSet{kClip});
    QVERIFY(missingIn(*watcher, unplugged) == SignatureSet{kClip});
    QCOMPARE(watcher->state().result->totalBytes, kClip.size);

    backup.file(kClip.name, kClip.size);
    QTest::qWait(kSettleMs);
    QVERIFY(missingIn(*watcher, backup.path()) == SignatureSet{kClip});
  }

  // With watching off, the result lists the clip as missing although the backup holds it, and
  // quickCheck agrees. getAllMissing does not take that answer: it scans, finds the copy and logs
  // no skip.
  void withWatchingOffTheFullScanDecides() {
    FolderTree card, backup;
    card.file(kClip.name, kClip.size);
    backup.file(kClip.name, kClip.size);
    LogCapture logs;
    auto watcher = std::shared_ptr<WaitForFiles>(watch(card.path(), {backup.path()}, false));
    QVERIFY(watcher);
    QVERIFY(logs.contains(QStringLiteral("INFO WaitForFiles: WaitForFiles disabled, returning static result")));
    QVERIFY(missingIn(*watcher, backup.path()) == SignatureSet{kClip});

    const CheckResult quick = waitForTask(watcher->quickCheck(SignatureSet{kClip}));
    QVERIFY(*quick.missing.find(backup.path()) == SignatureSet{kClip});

    const CheckResult result = checkWith(watcher, {backup.path()}, card.path());
    QVERIFY(!result.hasMissingFiles());
    QVERIFY(!logs.contains(QStringLiteral("INFO Backup: All files found and double checked in watched state, skipping disk scan")));
  }

  // Both copies arrive after the watcher's scan. Once the watcher reports nothing missing,
  // getAllMissing returns its two found files without walking any destination, as the zero count
  // of "src" log lines shows.
  void aCompleteWatchedBackupSkipsTheDiskScan() {
    FolderTree card, first, second;
    card.file(kClip.name, kClip.size);
    auto watcher = std::shared_ptr<WaitForFiles>(watch(card.path(), {first.path(), second.path()}));
    QVERIFY(watcher);
    first.file(kClip.name, kClip.size);
    second.file(QStringLiteral("deep/") + kClip.name, kClip.size);
    QTRY_VERIFY(!watcher->state().result->hasMissingFiles());

    LogCapture logs;
    const CheckResult result = checkWith(watcher, {first.path(), second.path()}, card.path());
    QVERIFY(!result.hasMissingFiles());
    QCOMPARE(result.foundFiles.size(), std::size_t(2));
    QVERIFY(logs.contains(QStringLiteral("INFO Backup: All files found and double checked in watched state, skipping disk scan")));
    QCOMPARE(logs.count(QStringLiteral("INFO Backup: src ")), 0);  // no destination was walked
  }

  // The first destination is complete and the second misses kOther. getAllMissing walks only the
  // second and takes the first's empty set from the watcher.
  void onlyTheDestinationThatMissesFilesIsRescanned() {
    FolderTree card, first, second;
    card.file(kClip.name, kClip.size);
    card.file(kOther.name, kOther.size);
    auto watcher = std::shared_ptr<WaitForFiles>(watch(card.path(), {first.path(), second.path()}));
    QVERIFY(watcher);
    first.file(kClip.name, kClip.size);
    first.file(kOther.name, kOther.size);
    second.file(kClip.name, kClip.size);
    QTRY_VERIFY(missingIn(*watcher, first.path()).empty() && missingIn(*watcher, second.path()).size() == 1);

    LogCapture logs;
    const CheckResult result = checkWith(watcher, {first.path(), second.path()}, card.path());
    QVERIFY(logs.contains(QStringLiteral("INFO Backup: Scanning only 1 of 2 destinations")));
    QVERIFY(*result.missing.find(first.path()) == SignatureSet{});
    QVERIFY(*result.missing.find(second.path()) == SignatureSet{kOther});
    QCOMPARE(logs.count(QStringLiteral("INFO Backup: src %1 dst %2").arg(card.path(), first.path())), 0);
    QCOMPARE(logs.count(QStringLiteral("INFO Backup: src %1 dst %2").arg(card.path(), second.path())), 1);
  }

  // The watcher covers one destination but the check asks for two. The differing destination lists
  // are logged as a mismatch, and the result still shows the backup complete and the other
  // destination missing the clip.
  void aQuickResultForOtherDestinationsIsNotTrusted() {
    FolderTree card, backup, other;
    card.file(kClip.name, kClip.size);
    auto watcher = std::shared_ptr<WaitForFiles>(watch(card.path(), {backup.path()}));
    QVERIFY(watcher);
    backup.file(kClip.name, kClip.size);
    QTRY_VERIFY(!watcher->state().result->hasMissingFiles());

    LogCapture logs;
    const CheckResult result = checkWith(watcher, {backup.path(), other.path()}, card.path());
    QVERIFY(logs.contains(QStringLiteral("WARNING Backup: QuickCheck metadata mismatch: expected 1 files (1000 bytes) "
                                         "with destinations [%1, %2] but got 1 files (1000 bytes) with destinations [%1]")
                              .arg(backup.path(), other.path())));
    QVERIFY(*result.missing.find(backup.path()) == SignatureSet{});
    QVERIFY(*result.missing.find(other.path()) == SignatureSet{kClip});
  }

  // The second card file appears after the watcher's scan. getAllMissing still counts 2 card files
  // and reports kOther missing, so the card is read again rather than taken from the watcher.
  void aCardFileAddedAfterTheWatcherScanIsMissing() {
    FolderTree card, backup;
    card.file(kClip.name, kClip.size);
    auto watcher = std::shared_ptr<WaitForFiles>(watch(card.path(), {backup.path()}));
    QVERIFY(watcher);
    backup.file(kClip.name, kClip.size);
    QTRY_VERIFY(!watcher->state().result->hasMissingFiles());
    card.file(kOther.name, kOther.size);
    const CheckResult result = checkWith(watcher, {backup.path()}, card.path());
    QVERIFY(*result.missing.find(backup.path()) == SignatureSet{kOther});
    QCOMPARE(result.totalFiles, 2);
  }

  void aFoundFileThatChangedOnDiskIsMissingAgain() {
    // Changed behind the watcher's back: its last event said complete, the disk says otherwise.
    const std::vector<std::pair<std::function<void(const QString&)>, QString>> changes = {
        {[](const QString& copy) { QFile(copy).resize(500); }, QStringLiteral("exists but size changed: 500 != 1000")},
        {[](const QString& copy) { QFile::remove(copy); }, QStringLiteral("does not exist anymore")},
    };
    for (const auto& [change, warning] : changes) {
      FolderTree card, backup;
      card.file(kClip.name, kClip.size);
      auto watcher = std::shared_ptr<WaitForFiles>(watch(card.path(), {backup.path()}));
      QVERIFY(watcher);
      const QString copy = backup.file(kClip.name, kClip.size);
      QTRY_VERIFY(!watcher->state().result->hasMissingFiles());
      // The change happens after discard(). quickCheck then finds on disk that the recorded copy
      // no longer matches, logs which of the two cases it saw, and moves the clip back to missing
      // with no found files.
      watcher->discard();
      change(copy);

      LogCapture logs;
      const CheckResult quick = waitForTask(watcher->quickCheck(SignatureSet{kClip}));
      QVERIFY(*quick.missing.find(backup.path()) == SignatureSet{kClip});
      QVERIFY2(logs.contains(QStringLiteral("WARNING WaitForFiles: File %1 %2").arg(copy, warning)), qPrintable(warning));
      QVERIFY(quick.foundFiles.empty());
    }
  }

  // The registry hands out one shared watcher per parameter identity. Equal parameters give the
  // same object, a different useWaitForFiles gives another, and forceEnable is left out of the
  // identity.
  void oneWatcherPerParametersWhileHeld() {
    FolderTree card, backup;
    WaitForFilesRegistry registry;
    const WaitForFilesParams params{card.path(), {backup.path()}, {}, true, false};
    auto first = registry.watcherFor(params);
    QCOMPARE(registry.watcherFor(params).get(), first.get());
    WaitForFilesParams other = params;
    other.useWaitForFiles = false;
    QVERIFY(registry.watcherFor(other).get() != first.get());
    WaitForFilesParams forced = params;
    forced.forceEnable = true;  // not part of the identity
    QCOMPARE(registry.watcherFor(forced).get(), first.get());

    // The registry does not keep the watcher alive: once the last holder lets go, the object is
    // destroyed. QTRY_VERIFY runs the event loop because the deletion need not happen at once.
    QPointer<WaitForFiles> released = first.get();
    first.reset();
    QTRY_VERIFY(released.isNull());
  }
};

QTEST_GUILESS_MAIN(WaitForFilesTest)
#include "wait_for_files_test.moc"
