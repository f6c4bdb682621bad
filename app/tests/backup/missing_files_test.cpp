// Which card files each destination misses, searched on real folder trees.
#include "core/async.h"
#include "features/backup/backup.h"
#include "features/backup/sort_directories_by_source_prefix.h"
#include "folder_tree.h"
#include "log_capture.h"

#include <QTest>

#include <filesystem>

using namespace corvane::app;
using corvane::app::testing::FolderTree;
using corvane::app::testing::LogCapture;

namespace {

namespace fs = std::filesystem;

// Runs getAllMissing with no third argument and blocks until the task ends, so the result comes
// back as a value and any exception the task throws reaches the test, as in the
// unplugged-destination case.
CheckResult check(const QStringList& destinations, const QString& card, GetAllMissingOptions options = {}) {
  return waitForTask(getAllMissing(destinations, card, {}, std::move(options)));
}

// A destination absent from result.missing yields a one-element set holding a "<no entry>"
// signature of size -1, so it can never pass an empty() or equality check by accident.
SignatureSet missingIn(const CheckResult& result, const QString& destination) {
  const SignatureSet* missing = result.missing.find(destination);
  return missing ? *missing : SignatureSet{{QStringLiteral("<no entry>"), -1}};
}

}  // namespace

class MissingFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // With no destinations the missing map stays empty, yet the card is still counted: one file of
  // 10 bytes.
  void noDestinationsMeansNothingMissing() {
    FolderTree card;
    card.file(QStringLiteral("C0001.MP4"), 10);
    const CheckResult result = check({}, card.path());
    QVERIFY(result.missing.empty());
    QVERIFY(!result.hasMissingFiles());
    QCOMPARE(result.totalFiles, 1);
    QCOMPARE(result.totalBytes, 10);
  }

  // Matching ignores folders but needs the same name and size. C0001 (100 bytes) is found four
  // folders deep. C0002 is missing because the copy has 201 bytes instead of 200. C0003 is missing
  // because its only copy sits in a hidden folder. Totals cover every card file: 3 files and 100 +
  // 200 + 300 = 600 bytes.
  void filesAreFoundAtAnyDepthByNameAndSize() {
    FolderTree card, backup;
    card.file(QStringLiteral("DCIM/100/C0001.MP4"), 100);
    card.file(QStringLiteral("DCIM/100/C0002.MP4"), 200);
    card.file(QStringLiteral("DCIM/100/C0003.MP4"), 300);
    const QString found = backup.file(QStringLiteral("2026/shoot/deep/C0001.MP4"), 100);
    backup.file(QStringLiteral("C0002.MP4"), 201);          // another size
    backup.file(QStringLiteral(".hidden/C0003.MP4"), 300);  // inside a hidden folder

    const CheckResult result = check({backup.path()}, card.path());
    QVERIFY(result.hasMissingFiles());
    QVERIFY(missingIn(result, backup.path()) ==
            (SignatureSet{{QStringLiteral("C0002.MP4"), 200}, {QStringLiteral("C0003.MP4"), 300}}));
    // Each found copy records its full path, the destination it was found under and the card
    // signature it matched.
    QVERIFY(result.foundFiles ==
            (FoundFileSet{{found, backup.path(), {QStringLiteral("C0001.MP4"), 100}}}));
    QCOMPARE(result.totalFiles, 3);
    QCOMPARE(result.totalBytes, 600);
    QCOMPARE(result.source, card.path());
  }

  // Only the second destination lacks B, so only it lists B. Found copies are counted per
  // destination, so A twice and B once gives 3.
  void aFileInOnlyOneOfTwoDestinationsIsMissingInTheOther() {
    FolderTree card, first, second;
    card.file(QStringLiteral("A.MP4"), 1);
    card.file(QStringLiteral("B.MP4"), 2);
    first.file(QStringLiteral("A.MP4"), 1);
    first.file(QStringLiteral("B.MP4"), 2);
    second.file(QStringLiteral("A.MP4"), 1);
    const CheckResult result = check({first.path(), second.path()}, card.path());
    QVERIFY(missingIn(result, first.path()).empty());
    QVERIFY(missingIn(result, second.path()) == (SignatureSet{{QStringLiteral("B.MP4"), 2}}));
    QCOMPARE(result.missing.begin()->first, first.path());  // destination order is kept
    QCOMPARE(result.foundFiles.size(), std::size_t(3));
  }

  // The two card files share name and size, so they form one signature, and a single copy in the
  // backup covers both.
  void equallyNamedCardFilesNeedOneCopy() {
    FolderTree card, backup;
    card.file(QStringLiteral("DCIM/100/C0001.MP4"), 50);
    card.file(QStringLiteral("DCIM/101/C0001.MP4"), 50);
    backup.file(QStringLiteral("C0001.MP4"), 50);
    QVERIFY(!check({backup.path()}, card.path()).hasMissingFiles());
  }

  // The first option field maps a card name to the name it has in the destination. Without it
  // Day1_C0001.MP4 does not match; with it the found signature carries the new name.
  void renamedFilesAreLookedUpUnderTheirNewName() {
    FolderTree card, backup;
    card.file(QStringLiteral("C0001.MP4"), 10);
    backup.file(QStringLiteral("Day1_C0001.MP4"), 10);
    QVERIFY(check({backup.path()}, card.path()).hasMissingFiles());

    const CheckResult result = check(
        {backup.path()}, card.path(),
        {QHash<QString, QString>{{QStringLiteral("C0001.MP4"), QStringLiteral("Day1_C0001.MP4")}}, nullptr});
    QVERIFY(!result.hasMissingFiles());
    QCOMPARE(result.foundFiles.begin()->signature.name, QStringLiteral("Day1_C0001.MP4"));
  }

  // The card folder "A001 1" has a sibling "A001_hde". With that sibling present the check reports
  // nothing missing, although NOTES.TXT has another size in the backup and the card's .ari file
  // has only a 3-byte .arx file there.
  void hdeModeMatchesByNameAlone() {
    FolderTree parent, backup;
    parent.folder(QStringLiteral("A001_hde"));
    const QString card = parent.folder(QStringLiteral("A001 1"));
    parent.file(QStringLiteral("A001 1/NOTES.TXT"), 12);
    parent.file(QStringLiteral("A001 1/F0001.ari"), 55);
    backup.file(QStringLiteral("NOTES.TXT"), 99999);  // another size: still found
    backup.file(QStringLiteral("F0001.arx"), 3);
    const CheckResult result = check({backup.path()}, card);
    QVERIFY2(!result.hasMissingFiles(), qPrintable(result.toString()));
  }

  // "loop" points at itself and C0002.MP4 at a target that does not exist. The scan must pass over
  // both without failing and still find C0001.
  void linksThatLeadNowhereInADestinationAreSkipped() {
    FolderTree card, backup;
    card.file(QStringLiteral("C0001.MP4"), 10);
    backup.file(QStringLiteral("C0001.MP4"), 10);
    fs::create_symlink("loop", backup.path(QStringLiteral("loop")).toStdString());
    fs::create_symlink("absent", backup.path(QStringLiteral("C0002.MP4")).toStdString());
    QVERIFY(!check({backup.path()}, card.path()).hasMissingFiles());
  }

  // The second path does not exist, and the filesystem_error it causes ends the whole check, even
  // though the first destination holds the file.
  void aMissingDestinationFailsTheWholeCheck() {
    FolderTree card, backup;
    card.file(QStringLiteral("C0001.MP4"), 10);
    backup.file(QStringLiteral("C0001.MP4"), 10);
    QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                             check({backup.path(), backup.path(QStringLiteral("unplugged"))}, card.path()));
  }

  // Only A001CA_roll holds the clip. The destination root and A001CA_roll are the only folders
  // logged as visited, so A001CA_roll is searched before zzz_other and aaa_other, and the walk
  // ends once the last missing file is found.
  void folderNamedLikeTheCardIsSearchedFirstAndTheSearchStopsWhenAllIsFound() {
    FolderTree parent, backup;
    const QString card = parent.folder(QStringLiteral("A001CARD"));
    parent.file(QStringLiteral("A001CARD/C0001.MP4"), 10);
    backup.file(QStringLiteral("zzz_other/unrelated.MP4"), 1);
    backup.file(QStringLiteral("aaa_other/unrelated.MP4"), 1);
    backup.file(QStringLiteral("A001CA_roll/C0001.MP4"), 10);

    LogCapture logs;
    QVERIFY(!check({backup.path()}, card).hasMissingFiles());
    const QString visited = QStringLiteral("INFO Backup: src %1 dst ").arg(card);
    QCOMPARE(logs.count(visited), 2);  // the destination and the card's roll folder, nothing else
    // On entering A001CA_roll one file is still missing and no HDE path is set.
    QVERIFY(logs.contains(visited + backup.path(QStringLiteral("A001CA_roll")) + QStringLiteral(" missing 1 HDE path: null")));
    QVERIFY(logs.contains(QStringLiteral("INFO Backup: Generating signatures for ") + card));
    QVERIFY(logs.contains(QStringLiteral("INFO Backup: Generating 1 signatures took ")) ||
            logs.count(QStringLiteral("INFO Backup: Generating 1 signatures took ")) == 1);
  }

  // Folders whose names begin like the card's name, in either letter case, come first, in the
  // order A001CA_3, A001CA_1, A001ca_2. The rest follow newest first, so new (10 s old) precedes
  // old (500 s old).
  void sortDirectoriesBySourcePrefixOrder() {
    FolderTree destination;
    // Creates the folder and sets its modification time ageSeconds into the past, so the expected
    // order does not depend on how fast the folders were made.
    const auto folder = [&](const char* name, int ageSeconds) {
      const fs::path path(destination.folder(QString::fromLatin1(name)).toStdString());
      fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
      return path;
    };
    std::vector<fs::path> folders = {folder("old", 500), folder("A001CA_1", 0), folder("new", 10),
                                     folder("A001CA_3", 900), folder("A001ca_2", 1)};
    sortDirectoriesBySourcePrefix(folders, QStringLiteral("/media/A001CARD"));
    QStringList names;
    for (const fs::path& path : folders) names.append(QString::fromStdString(path.filename().string()));
    QCOMPARE(names, (QStringList{"A001CA_3", "A001CA_1", "A001ca_2", "new", "old"}));
  }
};

QTEST_GUILESS_MAIN(MissingFilesTest)
#include "missing_files_test.moc"
