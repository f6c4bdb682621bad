// `corvane verify` as a user runs it: the real executable on real folder trees.
#include "folder_tree.h"

#include <QProcess>
#include <QTest>

#include <nlohmann/json.hpp>

using corvane::app::testing::FolderTree;

namespace {

struct Run {
  int exitCode = -1;
  QString out;
  QString err;
};

// Starts the executable named at compile time by CORVANE_EXECUTABLE, with "verify" before the
// given arguments. Waits up to 30 s, then returns the exit code and both output streams decoded
// from the local 8-bit encoding.
Run verify(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(CORVANE_EXECUTABLE), QStringList{QStringLiteral("verify")} + arguments);
  process.waitForFinished(30000);
  return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace

class VerifyCommandTest : public QObject {
  Q_OBJECT

 private slots:
  // --ignore THM,lrv drops the thumbnail from the card's files, so the only card file left is
  // found. Its 1500 bytes print as 1.5 KB.
  void completeBackupExitsZero() {
    FolderTree card, backup;
    card.file(QStringLiteral("DCIM/C0001.MP4"), 1500);
    card.file(QStringLiteral("DCIM/C0002.THM"), 10);
    backup.file(QStringLiteral("day1/C0001.MP4"), 1500);
    const Run run = verify({card.path(), backup.path(), QStringLiteral("--ignore"), QStringLiteral("THM,lrv")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("%1: nothing missing\n%2: 1 files, 1.5 KB\n").arg(backup.path(), card.path()));
    QVERIFY(run.err.isEmpty());
  }

  // The second destination's C0001 is one byte short, so it misses both card files while the first
  // destination misses none.
  void missingFilesExitOneAndAreListedPerDestination() {
    FolderTree card, first, second;
    card.file(QStringLiteral("C0001.MP4"), 1500);
    card.file(QStringLiteral("C0002.MP4"), 20);
    first.file(QStringLiteral("C0001.MP4"), 1500);
    first.file(QStringLiteral("C0002.MP4"), 20);
    second.file(QStringLiteral("C0001.MP4"), 1499);

    const Run text = verify({card.path(), first.path(), second.path()});
    QCOMPARE(text.exitCode, 1);
    QVERIFY2(text.out.contains(QStringLiteral("%1: 2 missing\n  ").arg(second.path())), qPrintable(text.out));
    QVERIFY(text.out.contains(QStringLiteral("  C0001.MP4 (1500 bytes)\n")));

    const Run json = verify({card.path(), first.path(), second.path(), QStringLiteral("--json")});
    QCOMPARE(json.exitCode, 1);
    // ordered_json keeps the keys in output order. totalBytes is 1500 + 20 = 1520, and foundFiles
    // holds the two copies in the first destination.
    const auto parsed = nlohmann::ordered_json::parse(json.out.toStdString());
    QCOMPARE(parsed["missing"][first.path().toStdString()].size(), std::size_t(0));
    QCOMPARE(parsed["missing"][second.path().toStdString()].size(), std::size_t(2));
    QCOMPARE(parsed["totalFiles"].get<int>(), 2);
    QCOMPARE(parsed["totalBytes"].get<int>(), 1520);
    QCOMPARE(parsed["foundFiles"].size(), std::size_t(2));
  }

  // Exit code 2 covers three cases: an absent destination (message on stderr, nothing on stdout),
  // a card with no destination (usage text) and an unknown option.
  void errorsExitTwo() {
    FolderTree card;
    card.file(QStringLiteral("C0001.MP4"), 1);
    const Run absent = verify({card.path(), card.path(QStringLiteral("unplugged"))});
    QCOMPARE(absent.exitCode, 2);
    QVERIFY2(absent.err.startsWith(QStringLiteral("corvane verify: ")), qPrintable(absent.err));
    QVERIFY(absent.out.isEmpty());

    const Run usage = verify({card.path()});
    QCOMPARE(usage.exitCode, 2);
    QVERIFY(usage.err.startsWith(QStringLiteral("Usage: corvane verify CARD DEST...")));
    QCOMPARE(verify({card.path(), card.path(), QStringLiteral("--bogus")}).exitCode, 2);
  }
};

QTEST_GUILESS_MAIN(VerifyCommandTest)
#include "verify_command_test.moc"
