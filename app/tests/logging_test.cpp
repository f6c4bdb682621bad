// Log records: their text form, which records are written, and the outputs.
#include "features/logging/console_log_sink.h"
#include "features/logging/log_record_formatter.h"
#include "features/logging/logger.h"

#include <QDateTime>
#include <QTest>

#include <cstdio>
#include <stdexcept>

using namespace corvane::app;

namespace {

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second,
                                                 int micros) {
  const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
  return std::chrono::system_clock::time_point(std::chrono::seconds(local.toSecsSinceEpoch())) +
         std::chrono::microseconds(micros);
}

class DiskFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CapturingSink : public LogSink {
 public:
  void publish(const LogRecord& record) override { records.push_back(record); }
  std::vector<LogRecord> records;
};

}  // namespace

class LoggingTest : public QObject {
  Q_OBJECT

 private slots:
  void recordFormat_data() {
    QTest::addColumn<std::optional<LogError>>("error");
    QTest::addColumn<std::optional<QString>>("trace");
    QTest::addColumn<QString>("expected");

    const QString line = QStringLiteral("2026-03-04 05:06:07.000089 | WARNING | Eject failed | Cards");
    const LogError plain = LogError::fromException(DiskFormatException("bad card"));
    LogError traced = plain;
    traced.stackTrace = QStringLiteral("#0 error's own trace");

    QTest::newRow("message only") << std::optional<LogError>{} << std::optional<QString>{} << line;
    QTest::newRow("exception without trace: two lines")
        << std::optional(plain) << std::optional<QString>{} << line + "\n### DiskFormatException: bad card";
    QTest::newRow("the record's trace")
        << std::optional(plain) << std::optional<QString>("#0 main\n#1 start")
        << line + "\n### DiskFormatException: bad card\n#0 main\n#1 start";
    QTest::newRow("the error's trace when the record has none")
        << std::optional(traced) << std::optional<QString>{}
        << line + "\n### DiskFormatException: bad card\n#0 error's own trace";
    QTest::newRow("the record's trace wins")
        << std::optional(traced) << std::optional<QString>("#0 record trace")
        << line + "\n### DiskFormatException: bad card\n#0 record trace";
    QTest::newRow("trace without error") << std::optional<LogError>{} << std::optional<QString>("#0 here")
                                         << line + "\n#0 here";
  }

  void recordFormat() {
    QFETCH(std::optional<LogError>, error);
    QFETCH(std::optional<QString>, trace);
    QFETCH(QString, expected);
    const LogRecord record{LogLevel::warning,           QStringLiteral("Eject failed"),
                           QStringLiteral("Cards"),     localTime(2026, 3, 4, 5, 6, 7, 89),
                           error,                       trace};
    QCOMPARE(formatLogRecord(record), expected);
  }

  void levelNames() {
    QCOMPARE(levelName(LogLevel::info), QStringLiteral("INFO"));
    QCOMPARE(levelName(LogLevel::severe), QStringLiteral("SEVERE"));
    QCOMPARE(static_cast<int>(LogLevel::info), 800);
  }

  void loggersWriteInfoAndAbove() {
    auto sink = std::make_shared<CapturingSink>();
    LogRouter::instance().addSink(sink);
    const Logger logger(QStringLiteral("Tray"));
    logger.log(LogLevel::fine, QStringLiteral("dropped"));
    logger.log(LogLevel::config, QStringLiteral("dropped too"));
    logger.info(QStringLiteral("kept"));
    logger.error(QStringLiteral("failed"), LogError::fromException(std::logic_error("why")));
    Logger::root().warning(QStringLiteral("root"));
    LogRouter::instance().removeSink(sink);
    logger.info(QStringLiteral("after removal"));

    QCOMPARE(sink->records.size(), 3u);
    QCOMPARE(sink->records[0].message, QStringLiteral("kept"));
    QCOMPARE(sink->records[1].level, LogLevel::severe);
    QCOMPARE(sink->records[1].error->kind, QStringLiteral("logic_error"));
    QCOMPARE(sink->records[2].loggerName, QString());
  }

  void consoleColoursByLevel() {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    QVERIFY(out);
    ConsoleLogSink coloured(out, true);
    ConsoleLogSink plain(out, false);
    const auto time = localTime(2026, 1, 2, 3, 4, 5, 6);
    coloured.publish({LogLevel::severe, QStringLiteral("boom"), QStringLiteral("Api"), time, {}, {}});
    coloured.publish({LogLevel::warning, QStringLiteral("hm"), QStringLiteral("Api"), time, {}, {}});
    coloured.publish({LogLevel::info, QStringLiteral("ok"), QStringLiteral("Api"), time, {}, {}});
    plain.publish({LogLevel::severe, QStringLiteral("boom"), QStringLiteral("Api"), time, {}, {}});
    std::fclose(out);
    const QString text = QString::fromUtf8(buffer, static_cast<qsizetype>(size));
    std::free(buffer);

    const QString prefix = QStringLiteral("2026-01-02 03:04:05.000006 | ");
    QCOMPARE(text, "\x1b[31m" + prefix + "SEVERE | boom | Api\x1b[0m\n" +  //
                       "\x1b[33m" + prefix + "WARNING | hm | Api\x1b[0m\n" +  //
                       prefix + "INFO | ok | Api\n" +                         //
                       prefix + "SEVERE | boom | Api\n");
  }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "logging_test.moc"
