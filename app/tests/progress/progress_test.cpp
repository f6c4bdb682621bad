// Copy progress, transfer speed and the per-card progress holder, with an injected clock.
#include "features/progress/cards_progress.h"
#include "features/progress/copy_progress.h"
#include "features/progress/progress_updater.h"
#include "features/speed/natural_order.h"
#include "features/speed/speed_calculator.h"
#include "features/speed/speed_measurement_tracker.h"
#include "fake_clock.h"
#include "folder_tree.h"
#include "log_capture.h"

#include <QTest>

using namespace corvane::app;
using namespace std::chrono_literals;
using corvane::app::testing::FakeClock;
using corvane::app::testing::FolderTree;
using corvane::app::testing::LogCapture;

namespace {

// A fixed instant, 1'800'000'000 s after the epoch, so the expected times do not depend on the
// real clock.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// A measurement taken `at` after kNow, with `bytes` copied so far.
SpeedMeasurement sample(std::chrono::milliseconds at, std::int64_t bytes) { return {kNow + at, bytes}; }

// A card of `totalFiles` files of `fileSize` bytes, of which the first `missingPerDestination[i]` are
// missing in destination i.
CheckResult resultFor(const QString& source, std::int64_t totalFiles, std::int64_t fileSize,
                      const QList<int>& missingPerDestination) {
  CheckResult result;
  result.source = source;
  result.totalFiles = totalFiles;
  // Byte totals are file count times file size, for example 10 × 100 = 800 + 200.
  result.totalBytes = totalFiles * fileSize;
  for (qsizetype d = 0; d < missingPerDestination.size(); ++d) {
    const QString destination = QStringLiteral("/backup/dest%1").arg(d + 1);
    SignatureSet missing;
    // File names are F0, F1, … with the same size, so destinations that miss the same count miss
    // the same files.
    for (int i = 0; i < missingPerDestination[d]; ++i) missing.insert({QStringLiteral("F%1.MP4").arg(i), fileSize});
    result.missing.set(destination, missing);
    result.destinations.insert(destination);
  }
  return result;
}

// Stands in for the list of cards and destinations; set() replaces both and emits changed() so
// listeners rebuild.
class FakeCards : public CardsProgressSource {
 public:
  QList<ProgressCard> cards() const override { return cards_; }
  QStringList destinationPaths() const override { return destinations_; }
  void set(QList<ProgressCard> cards, QStringList destinations) {
    cards_ = std::move(cards);
    destinations_ = std::move(destinations);
    emit changed();
  }

 private:
  QList<ProgressCard> cards_;
  QStringList destinations_;
};

// Exposes the StateHolder constructor so a test can fix the settings.
class FixedSettings : public StateHolder<SettingsData> {
 public:
  explicit FixedSettings(SettingsData data) : StateHolder<SettingsData>(std::move(data)) {}
};

}  // namespace

class ProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void movingAverageSpeed() {
    using Calc = SpeedCalculator;
    // Fewer than two samples give no pair and so a speed of 0.
    QCOMPARE(Calc::calculateMovingAverageSpeed({}), 0.0);
    QCOMPARE(Calc::calculateMovingAverageSpeed({sample(0ms, 5)}), 0.0);
    // 10'000'000 bytes in 1000 ms gives 10'000'000 B/s.
    QCOMPARE(Calc::calculateMovingAverageSpeed({sample(0ms, 0), sample(1000ms, 10'000'000)}), 10'000'000.0);
    // A falling byte count and a pair without elapsed time are skipped.
    QCOMPARE(Calc::calculateMovingAverageSpeed({sample(0ms, 0), sample(1000ms, 10'000'000), sample(2000ms, 5'000'000)}),
             10'000'000.0);
    QCOMPARE(Calc::calculateMovingAverageSpeed({sample(0ms, 0), sample(0ms, 100)}), 0.0);
    // Two pairs: the newer weighs 0.35, the older 0.25, normalised.
    const double twoPairs =
        Calc::calculateMovingAverageSpeed({sample(0ms, 0), sample(1000ms, 1000), sample(2000ms, 4000)});
    // The pair speeds are 1000 B/s and 3000 B/s, so the result is (1050 + 250) / 0.6 ≈ 2166.7 B/s.
    QVERIFY(qFuzzyCompare(twoPairs, (0.35 * 3000 + 0.25 * 1000) / 0.6));
    // Elapsed time is truncated to whole milliseconds.
    QCOMPARE(Calc::calculateMovingAverageSpeed({{kNow, 0}, {kNow + 1999us, 1000}}), 1'000'000.0);
  }

  void trackerKeepsTenDistinctNonZeroSamples() {
    auto clock = std::make_shared<FakeClock>(kNow);
    SpeedMeasurementTracker tracker(clock);
    // Zero bytes are refused, and so is a repeat of the last byte count; both return false.
    QVERIFY(!tracker.addMeasurement(0));
    QVERIFY(tracker.addMeasurement(100));
    QVERIFY(!tracker.addMeasurement(100));
    // Eleven more samples, 200 to 1200 bytes one second apart, make twelve in all; only the newest
    // ten stay, so the first kept is 300 and the last is 1200 at kNow + 11 s.
    for (int i = 2; i <= 12; ++i) {
      clock->advance(1s);
      QVERIFY(tracker.addMeasurement(i * 100));
    }
    const auto samples = tracker.measurements();
    QCOMPARE(samples.size(), 10);
    QCOMPARE(samples.first().copiedBytes, 300);
    QCOMPARE(samples.last(), (SpeedMeasurement{kNow + 11s, 1200}));
  }

  void naturalOrder() {
    struct Case {
      const char* a;
      const char* b;
      bool less;
    };
    // Digit runs compare as numbers (2 < 10, 02 < 10), letters compare case-sensitively (D before
    // d whatever the digits), and a prefix sorts first.
    const Case cases[] = {{"dest2", "dest10", true}, {"dest10", "dest2", false}, {"dest02", "dest10", true},
                          {"Dest9", "dest1", true},  {"a", "ab", true},          {"ab", "ab", false},
                          {"x1y2", "x1y10", true}};
    for (const Case& c : cases) {
      QVERIFY2(naturalLess(QString::fromLatin1(c.a), QString::fromLatin1(c.b)) == c.less, c.a);
    }
  }

  void progressCountsOnlyFilesPresentEverywhere() {
    // Destination 1 misses F0, destination 2 misses F0 and F1: two files are not yet everywhere.
    const CopyProgress progress =
        CopyProgress::fromCheckResult(resultFor(QStringLiteral("/cards/a"), 10, 100, {1, 2}), 0, kNow);
    // Of 10 files, F0 and F1 are not yet everywhere, so 8 × 100 = 800 bytes count as copied.
    QCOMPARE(progress.copiedBytes, 800);
    QCOMPARE(progress.copiedFiles, 8);
    // Without a speed there is no "@" part and no ETA; the trailing space remains.
    QCOMPARE(progress.toHumanString(kNow), QStringLiteral("80.0% (8/10 files, 800 B/1.0 KB) "));
    // Progress is remembered per source across calls, so each test clears its source so the others
    // do not see it.
    CopyProgress::clearProgress(QStringLiteral("/cards/a"));
  }

  void aCompleteCopyIsHundredPercentAndForgotten() {
    const QString source = QStringLiteral("/cards/done");
    CopyProgress::fromCheckResult(resultFor(source, 4, 100, {1}), 50, kNow);
    QVERIFY(lastProgressFor(source));
    const CopyProgress done = CopyProgress::fromCheckResult(resultFor(source, 4, 100, {0}), 50, kNow);
    QCOMPARE(done.copiedBytes, done.totalBytes);
    QVERIFY(done.toHumanString(kNow).startsWith(QStringLiteral("100.0% (4/4 files, ")));
    // Reaching 100% removes the remembered progress for the source.
    QVERIFY(!lastProgressFor(source));
  }

  void estimateIsKeptWhileNothingNewArrives() {
    const QString source = QStringLiteral("/cards/slow");
    // 300 bytes missing at 200 B/s: 1.5 s, rounded up to 2 s.
    const CopyProgress first = CopyProgress::fromCheckResult(resultFor(source, 10, 100, {3}), 200, kNow);
    // The estimate is rounded up to whole seconds.
    QCOMPARE(first.estimatedTimeLeft, std::chrono::microseconds(2s));
    QCOMPARE(*first.estimatedCompletionTime, kNow + 2s);
    const CopyProgress later = CopyProgress::fromCheckResult(resultFor(source, 10, 100, {3}), 10, kNow + 5s);
    // The missing bytes are unchanged at 300, so the earlier estimate is kept even though the
    // speed fell to 10 B/s.
    QCOMPARE(later.estimatedTimeLeft, first.estimatedTimeLeft);
    QCOMPARE(later.estimatedCompletionTime, first.estimatedCompletionTime);
    QCOMPARE(later.speedBps, 10.0);
    const CopyProgress moved = CopyProgress::fromCheckResult(resultFor(source, 10, 100, {2}), 100, kNow + 5s);
    // 200 bytes missing at 100 B/s is 2 s, counted from kNow + 5 s.
    QCOMPARE(*moved.estimatedCompletionTime, kNow + 7s);
    CopyProgress::clearProgress(source);
  }

  void humanText() {
    CopyProgress example;
    example.totalFiles = 30;
    example.copiedFiles = 12;
    example.totalBytes = 2'900'000'000;
    example.copiedBytes = 1'200'000'000;
    example.speedBps = 85'300'000;
    example.estimatedCompletionTime = kNow + 192s;
    // 1.2 GB of 2.9 GB is 41.379%, shown as 41.4%; 192 s left prints as 3m 12s.
    QCOMPARE(example.toHumanString(kNow), QStringLiteral("41.4% (12/30 files, 1.2 GB/2.9 GB) @ 85.3 MB/s ETA: 3m 12s"));
    // Less than a second to go: no ETA.
    QCOMPARE(example.toHumanString(kNow + 191500ms),
             QStringLiteral("41.4% (12/30 files, 1.2 GB/2.9 GB) @ 85.3 MB/s "));

    CopyProgress many;
    many.totalFiles = 1000;
    many.copiedFiles = 500;
    many.totalBytes = 1000;
    many.copiedBytes = 500;
    // With 1000 files the file counts are left out and only the bytes are shown.
    QCOMPARE(many.toHumanString(kNow), QStringLiteral("50.0% (500 B/1.0 KB) "));

    CopyProgress empty;
    // With nothing to copy, progress counts as 100%.
    QCOMPARE(empty.toHumanString(kNow), QStringLiteral("100.0% (0/0 files, 0 B/0 B) "));
  }

  void jsonForm() {
    CopyProgress progress;
    progress.totalBytes = 10;
    progress.totalFiles = 2;
    progress.copiedBytes = 5;
    progress.copiedFiles = 1;
    progress.speedBps = 2.5;
    progress.estimatedTimeLeft = 2s;
    const auto json = progress.toJson();
    // estimatedTimeLeft is written in microseconds (2 s is 2000000), and a missing completion time
    // is written as null.
    QCOMPARE(QString::fromStdString(json.dump()),
             QStringLiteral("{\"totalBytes\":10,\"totalFiles\":2,\"copiedBytes\":5,\"copiedFiles\":1,\"speedBps\":2.5,"
                            "\"estimatedTimeLeft\":2000000,\"estimatedCompletionTime\":null}"));
    progress.estimatedCompletionTime = kNow;
    const QDateTime parsed =
        QDateTime::fromString(QString::fromStdString(progress.toJson()["estimatedCompletionTime"].get<std::string>()),
                              Qt::ISODateWithMs);
    // The completion time is written as an ISO string with milliseconds and parses back to the
    // same second.
    QCOMPARE(parsed.toSecsSinceEpoch(), 1'800'000'000);
  }

  void cardsProgressFollowsTheWatcherOfEachCard() {
    FolderTree card, backup;
    card.file(QStringLiteral("A.MP4"), 1000);
    card.file(QStringLiteral("B.MP4"), 3000);
    auto clock = std::make_shared<FakeClock>(kNow);
    FakeCards cards;
    SettingsData settings;
    settings.useWaitForFiles = true;
    FixedSettings settingsHolder(settings);
    WaitForFilesRegistry watchers;
    const ProgressCard tile{QStringLiteral("A001"), card.path()};
    cards.set({tile}, {backup.path()});

    LogCapture logs;
    CardsProgress progress(cards, settingsHolder, watchers, clock);
    QVERIFY(logs.contains(QStringLiteral("INFO CardsProgress: CardsProgress build")));
    // QTRY_VERIFY keeps running the event loop until the card's entry appears, because the watcher
    // reports asynchronously.
    QTRY_VERIFY(progress.state().find(tile));
    QCOMPARE(progress.state().find(tile)->copiedBytes, 0);

    clock->advance(1s);
    backup.file(QStringLiteral("A.MP4"), 1000);
    QTRY_COMPARE(progress.state().find(tile)->copiedBytes, 1000);
    // A single sample gives no pair, so the speed stays 0.
    QCOMPARE(progress.state().find(tile)->speedBps, 0.0);  // one sample

    clock->advance(1s);
    backup.file(QStringLiteral("B.MP4"), 3000);
    QTRY_COMPARE(progress.state().find(tile)->copiedBytes, 4000);
    // From 1000 bytes at +1 s to 4000 bytes at +2 s gives 3000 B/s.
    QCOMPARE(progress.getAverageSpeed(tile), 3000.0);
    QCOMPARE(progress.state().find(tile)->copiedFiles, 2);

    cards.set({}, {backup.path()});
    // Removing the card drops its progress entry and its speed history.
    QVERIFY(progress.state().progress.isEmpty());
    QCOMPARE(progress.getAverageSpeed(tile), 0.0);
  }

  void holderLogsWhenItLosesAndRegainsItsLastListener() {
    FakeCards cards;
    FixedSettings settings{SettingsData{}};
    WaitForFilesRegistry watchers;
    LogCapture logs;
    {
      CardsProgress progress(cards, settings, watchers, std::make_shared<FakeClock>(kNow));
      QObject listener;
      auto connection = progress.listen(&listener, [](const CardsProgressState&) {});
      // Dropping the only listener logs "cancelled", listening again logs "resumed", and
      // destroying the holder logs "disposed".
      QObject::disconnect(connection);
      QVERIFY(logs.contains(QStringLiteral("INFO CardsProgress: CardsProgress cancelled")));
      progress.listen(&listener, [](const CardsProgressState&) {});
      QVERIFY(logs.contains(QStringLiteral("INFO CardsProgress: CardsProgress resumed")));
    }
    QVERIFY(logs.contains(QStringLiteral("INFO CardsProgress: CardsProgress disposed")));
  }

  void updaterTicksEverySecond() {
    LogCapture logs;
    {
      ProgressUpdater updater;
      QVERIFY(logs.contains(QStringLiteral("INFO ProgressUpdater: Progress updater built")));
      QCOMPARE(updater.state(), 0);
      // The counter starts at 0 and must reach 1 within 1500 ms, a little over its one-second
      // tick.
      QTRY_COMPARE_WITH_TIMEOUT(updater.state(), 1, 1500);
    }
    QVERIFY(logs.contains(QStringLiteral("INFO ProgressUpdater: Progress updater disposed")));
  }
};

QTEST_GUILESS_MAIN(ProgressTest)
#include "progress_test.moc"
