// Which card files count, and what each stands for: exclusions, ignored endings, equal names, HDE mode.
#include "features/backup/file_signatures.h"
#include "features/backup/hde.h"
#include "features/backup/ignore_extensions.h"
#include "folder_tree.h"

#include <QTest>

#include <filesystem>
#include <functional>

using namespace corvane::app;
using corvane::app::testing::FolderTree;

namespace {

// 24 characters: a clip whose frames live in the HDE folder; 34 characters: index 25 says the kind.
const QString kClip24 = QStringLiteral("A001C002_230101_ABCD.mxf");
// The kind letters used here: index 25 is 'a', 'p' or 'x'.
const QString kClip34Audio = QStringLiteral("A001C001_230101_ABCDEFGH_a0001.mxf");
const QString kClip34Proxy = QStringLiteral("A001C001_230101_ABCDEFGH_p0001.mxf");
const QString kClip34Other = QStringLiteral("A001C001_230101_ABCDEFGH_x0001.mxf");
// 20 characters, a length outside the two above; in HDE mode the test expects it to be left out.
const QString kClip20 = QStringLiteral("A001C003_2301011.mxf");

// Scans with no ignored endings unless some are given.
SignatureSet scan(const QString& root, const QStringList& ignored = {}) { return getFileSignatures(root, ignored); }

// Each argument is evaluated once into a local, and on a mismatch both sets are printed through
// textOf; the do-while makes the macro a single statement.
#define VERIFY_SIGNATURES(actual, expected)                                                          \
  do {                                                                                              \
    const SignatureSet actualSet = (actual);                                                        \
    const SignatureSet expectedSet = (expected);                                                    \
    QVERIFY2(actualSet == expectedSet,                                                              \
             qPrintable(QStringLiteral("got %1, expected %2").arg(textOf(actualSet), textOf(expectedSet)))); \
  } while (false)

}  // namespace

// Builds throw-away folder trees with FolderTree and checks the SignatureSet that
// getFileSignatures returns for each.
class FileSignaturesTest : public QObject {
  Q_OBJECT

 private slots:
  // An empty folder gives an empty set, not an error.
  void emptyCardHasNoSignatures() {
    FolderTree card;
    QVERIFY(scan(card.path()).empty());
  }

  void equalNamesInTwoFoldersCountOnceOnlyWhenSizesMatch() {
    FolderTree same;
    same.file(QStringLiteral("DCIM/100/C0001.MP4"), 500);
    same.file(QStringLiteral("DCIM/101/C0001.MP4"), 500);
    // A signature is name plus size and the folder does not count, so two equal files collapse
    // into one.
    VERIFY_SIGNATURES(scan(same.path()), (SignatureSet{{QStringLiteral("C0001.MP4"), 500}}));

    FolderTree different;
    different.file(QStringLiteral("DCIM/100/C0001.MP4"), 500);
    different.file(QStringLiteral("DCIM/101/C0001.MP4"), 501);
    // One byte apart, the same name gives two signatures.
    VERIFY_SIGNATURES(scan(different.path()),
                      (SignatureSet{{QStringLiteral("C0001.MP4"), 500}, {QStringLiteral("C0001.MP4"), 501}}));
  }

  void hiddenAndExcludedEntriesAreLeftOut() {
    FolderTree card;
    card.file(QStringLiteral("DCIM/C0001.MP4"), 10);
    // A file starting with "._" is left out while its namesake counts.
    card.file(QStringLiteral("DCIM/._C0001.MP4"), 1);
    card.file(QStringLiteral(".Spotlight-V100/store.db"), 1);
    card.file(QStringLiteral("System Volume Information/IndexerVolumeGuid"), 1);
    // Excluded folders drop everything beneath them, however deep.
    card.file(QStringLiteral("System Volume Information/deep/C0002.MP4"), 1);
    for (const char* name : {".DS_Store", "Thumbs.db", "desktop.ini", "SDINFO.TXT", "SONYCARD.IND", "SALVAGE.TMP",
                             "ascmhl_chain.xml", "Backups.backupdb/file.bin"}) {
      card.file(QString::fromLatin1(name), 1);
    }
    // Exact, case-sensitive names: another case counts.
    card.file(QStringLiteral("thumbs.db"), 2);
    // Of all these files only the real clip and the lower-case name remain.
    VERIFY_SIGNATURES(scan(card.path()),
                      (SignatureSet{{QStringLiteral("C0001.MP4"), 10}, {QStringLiteral("thumbs.db"), 2}}));
  }

  void onlyWhitelistedIgnoredEndingsApplyAndOnlyToFiles() {
    FolderTree card;
    card.file(QStringLiteral("CLIP.THM"), 1);
    card.file(QStringLiteral("note.foo"), 2);
    // A folder whose name has an ignored ending is walked like any other.
    card.file(QStringLiteral("x.thm/inside.MP4"), 3);
    card.file(QStringLiteral("GX010001.LRV"), 4);
    // "foo" is not in the whitelist, so it has no effect; the LRV file is kept because "lrv" was
    // not chosen.
    VERIFY_SIGNATURES(scan(card.path(), {QStringLiteral("thm"), QStringLiteral("foo")}),
                      (SignatureSet{{QStringLiteral("note.foo"), 2},
                                    {QStringLiteral("inside.MP4"), 3},
                                    {QStringLiteral("GX010001.LRV"), 4}}));
  }

  // Table test of hasIgnoredExtension alone; each case's file name labels its failure message.
  void hasIgnoredExtensionCases() {
    struct Case {
      const char* name;
      bool isFile;
      QStringList ignored;
      bool expected;
    };
    const Case cases[] = {
        {"CLIP.THM", true, {QStringLiteral("thm")}, true},
        {"CLIP.THM", false, {QStringLiteral("thm")}, false},    // folders are never ignored
        {"CLIP.THM", true, {}, false},                          // nothing chosen
        {"CLIP.THM", true, {QStringLiteral("THM")}, false},     // entries must be table keys exactly
        {"note.foo", true, {QStringLiteral("foo")}, false},     // not in the table
        {"archive.xml.bak", true, {QStringLiteral("xml")}, false},
        {"thm", true, {QStringLiteral("thm")}, false},          // the ending needs its dot
        {"", true, {QStringLiteral("thm")}, false},
    };
    for (const Case& c : cases) {
      QVERIFY2(hasIgnoredExtension(QString::fromLatin1(c.name), c.isFile, c.ignored) == c.expected, c.name);
    }
    // The whitelist in its fixed order, and the description of the map's first entry.
    QCOMPARE(whitelistedIgnorableExtensions(),
             (QStringList{"lrv", "thm", "db", "sav", "bk", "url", "txt", "mhl", "bin", "xml"}));
    QCOMPARE(whitelistedIgnorableExtensionsMap().front().second,
             QStringLiteral("Low-resolution video files created by GoPro cameras"));
  }

  // begin() is the top-level file although "deep.MP4" sorts first by name, so the set follows the
  // walk: a folder's own files before its subfolders.
  void filesOfAFolderComeBeforeItsSubfolders() {
    FolderTree card;
    card.file(QStringLiteral("A/B/deep.MP4"), 1);
    card.file(QStringLiteral("A/top.MP4"), 2);
    const SignatureSet signatures = scan(card.path());
    QCOMPARE(signatures.size(), std::size_t(2));
    QCOMPARE(signatures.begin()->name, QStringLiteral("top.MP4"));
  }

  // The HDE folder sits beside the card and is named after it, less one trailing space and digit,
  // plus "_hde".
  void hdeFolderIsFoundNextToTheCardRoot() {
    struct Case {
      const char* cardName;
      const char* hdeFolder;  // created beside the card; null: none
      const char* expected;   // name of the folder getHdePath returns; null: none
    };
    const Case cases[] = {
        {"A001 1", "A001_hde", "A001_hde"},
        {"A001 12", "A001 1_hde", nullptr},    // only one trailing space-and-digit pair is dropped
        {"A001 12", "A001 12_hde", "A001 12_hde"},
        {" 1", "_hde", nullptr},              // two characters are never trimmed
        {" 1", " 1_hde", " 1_hde"},
        {"A001", "A001_hde", "A001_hde"},
        {"A001 1", nullptr, nullptr},
    };
    for (const Case& c : cases) {
      // A fresh parent for each case, so one case's folders never satisfy another.
      FolderTree parent;
      const QString card = parent.folder(QString::fromLatin1(c.cardName));
      if (c.hdeFolder) parent.folder(QString::fromLatin1(c.hdeFolder));
      const auto hde = getHdePath(card);
      const std::optional<QString> expected =
          c.expected ? std::optional(parent.path(QString::fromLatin1(c.expected))) : std::nullopt;
      QVERIFY2(hde == expected, qPrintable(QStringLiteral("%1 gave %2").arg(c.cardName, hde.value_or("none"))));
      // A trailing separator on the card path changes nothing.
      QVERIFY(getHdePath(card + QLatin1Char('/')) == expected);
    }
    // isDigit accepts exactly one digit character.
    QVERIFY(isDigit(u"7"));
    QVERIFY(!isDigit(u"x"));
    QVERIFY(!isDigit(u"12"));
  }

  // A card in HDE mode with its clip folders in A001_hde beside it; each file below tests one
  // rule.
  void hdeModeRules() {
    FolderTree parent;
    // Two frames for the 24-character clip: they stand in for it, each with the placeholder size.
    parent.file(QStringLiteral("A001_hde/CLIPS/A001C002_230101_ABCD/frame_0001.arx"), 1);
    parent.file(QStringLiteral("A001_hde/CLIPS/A001C002_230101_ABCD/frame_0002.arx"), 1);
    const QString card = parent.folder(QStringLiteral("A001 1"));
    parent.file(QStringLiteral("A001 1/CLIPS/") + kClip24, 7000);
    // No clip folder in A001_hde, so it keeps its real size.
    parent.file(QStringLiteral("A001 1/CLIPS/A001C009_230101_ABCD.mxf"), 9000);  // 24 characters, no clip folder
    parent.file(QStringLiteral("A001 1/CLIPS/") + kClip20, 1);
    // Expected back under the same name with 'h' at index 25 and size 501.
    parent.file(QStringLiteral("A001 1/CLIPS/") + kClip34Audio, 1001);
    parent.file(QStringLiteral("A001 1/CLIPS/") + kClip34Proxy, 300);
    // Neither 'a' nor 'p': absent from the expected set.
    parent.file(QStringLiteral("A001 1/CLIPS/") + kClip34Other, 300);
    // A lower-case .ari frame is expected as a .arx placeholder; the upper-case one below keeps
    // its name and size.
    parent.file(QStringLiteral("A001 1/FRAMES/F0001.ari"), 55);
    parent.file(QStringLiteral("A001 1/FRAMES/F0002.ARI"), 66);  // suffix tests are case-sensitive
    parent.file(QStringLiteral("A001 1/NOTES.TXT"), 12);

    // NOTES.TXT counts as an ordinary file; the 20-character clip and kClip24 itself are absent.
    VERIFY_SIGNATURES(scan(card), (SignatureSet{
                                      {QStringLiteral("NOTES.TXT"), 12},
                                      {QStringLiteral("frame_0001.arx"), kHdePlaceholderSize},
                                      {QStringLiteral("frame_0002.arx"), kHdePlaceholderSize},
                                      {QStringLiteral("A001C009_230101_ABCD.mxf"), 9000},
                                      {QStringLiteral("A001C001_230101_ABCDEFGH_h0001.mxf"), 501},
                                      {kClip34Proxy, 300},
                                      {QStringLiteral("F0001.arx"), kHdePlaceholderSize},
                                      {QStringLiteral("F0002.ARI"), 66},
                                  }));
  }

  void aMissingCardFailsTheScan() {
    FolderTree parent;
    // A missing card throws std::filesystem::filesystem_error instead of giving an empty set.
    QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, scan(parent.path(QStringLiteral("gone"))));
  }
};

// Runs with a QCoreApplication only, without a GUI.
QTEST_GUILESS_MAIN(FileSignaturesTest)
#include "file_signatures_test.moc"
