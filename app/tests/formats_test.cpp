// The shared text formats.
#include "utils/formats.h"

#include <QTest>

using namespace corvane::app;
using namespace std::chrono_literals;

// Qt Test data-driven cases: each *_data slot fills a table with addColumn and newRow, and the
// slot of the same name without the suffix runs once per row, reading the row's values with
// QFETCH.
class FormatsTest : public QObject {
  Q_OBJECT

 private slots:
  void bytes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64{0} << "0 B";
    QTest::newRow("999") << qint64{999} << "999 B";
    QTest::newRow("1000") << qint64{1000} << "1.0 KB";
    // 999'999 bytes is 999.999 KB, which prints as 1000.0 KB rather than 1.0 MB, so the unit is
    // chosen from the unrounded value and only the figure is rounded.
    QTest::newRow("rounds up into the next figure") << qint64{999'999} << "1000.0 KB";
    QTest::newRow("1 MB") << qint64{1'000'000} << "1.0 MB";
    // 1'549'999 bytes is 1.549999 MB, shown with one decimal as 1.5.
    QTest::newRow("1.5 MB") << qint64{1'549'999} << "1.5 MB";
    QTest::newRow("1 GB") << qint64{1'000'000'000} << "1.0 GB";
    QTest::newRow("last GB") << qint64{999'999'999'999} << "1000.0 GB";
    QTest::newRow("1 TB") << qint64{1'000'000'000'000} << "1.0 TB";
    // There is no unit above TB: 12'345'000'000'000'000 divided by 10^12 gives 12345.0 TB.
    QTest::newRow("beyond TB") << qint64{12'345'000'000'000'000} << "12345.0 TB";
  }

  void bytes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(formatBytes(bytes), expected);
  }

  void duration_data() {
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("expected");
    // Turns any chrono duration into a whole microsecond count, because the table column is a
    // plain qint64.
    const auto us = [](auto duration) {
      return static_cast<qint64>(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    };
    QTest::newRow("zero") << us(0s) << "0s";
    // Seconds are truncated, not rounded: 59.9 s prints as 59s.
    QTest::newRow("59.9 s truncates") << us(59'900ms) << "59s";
    QTest::newRow("60 s") << us(60s) << "1m 0s";
    QTest::newRow("59 m 59 s") << us(3599s) << "59m 59s";
    QTest::newRow("3600 s") << us(3600s) << "1h 0m";
    // From one hour up, seconds are dropped: 3725 s is 1h 2m 5s and prints as 1h 2m.
    QTest::newRow("3725 s") << us(3725s) << "1h 2m";
    // Hours do not roll over into days: 90'061 s is 25h 1m 1s.
    QTest::newRow("over a day") << us(90'061s) << "25h 1m";
  }

  void duration() {
    QFETCH(qint64, micros);
    QFETCH(QString, expected);
    QCOMPARE(formatDuration(std::chrono::microseconds(micros)), expected);
  }

  void joinWithCommasAnd_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QStringList{} << "";
    QTest::newRow("one") << QStringList{"b"} << "b";
    QTest::newRow("two, sorted") << QStringList{"b", "a"} << "a and b";
    QTest::newRow("three, sorted") << QStringList{"c", "a", "b"} << "a, b and c";
    // Sorting compares the plain text, so upper-case "B" comes before lower-case "a".
    QTest::newRow("four, text order") << QStringList{"d", "B", "a", "c"} << "B, a, c and d";
  }

  void joinWithCommasAnd() {
    QFETCH(QStringList, items);
    QFETCH(QString, expected);
    // The name is qualified because this slot's own name hides the free function.
    QCOMPARE(corvane::app::joinWithCommasAnd(items), expected);
  }
};

QTEST_GUILESS_MAIN(FormatsTest)
#include "formats_test.moc"
