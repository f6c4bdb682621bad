// Log records: their text form, which records are written, and the outputs.
#include "core/package_info.h"
#include "features/logging/console_log_sink.h"
#include "features/logging/log_location.h"
#include "features/logging/log_record_formatter.h"
#include "features/logging/logging.h"
#include "features/logging/logger.h"
#include "features/logging/rotating_file_log_sink.h"
#include "fake_clock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

using namespace corvane::app;
using namespace std::chrono_literals;
using corvane::app::testing::FakeClock;

namespace {

// Builds the instant for a local wall-clock time, so the expected timestamps match on any time
// zone. Whole seconds go through QDateTime in local time, and the microseconds are added
// afterwards because QTime holds only milliseconds.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second,
                                                 int micros) {
  const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
  return std::chrono::system_clock::time_point(std::chrono::seconds(local.toSecsSinceEpoch())) +
         std::chrono::microseconds(micros);
}

// Its class name is expected as the error kind, as in "### DiskFormatException: bad card".
class DiskFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QByteArray readFile(const QString& path) {
  QFile file(path);
  // Yields "<missing>" when the file cannot be opened, so a failed comparison prints readable text
  // rather than an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  // QVERIFY and QCOMPARE return from this void helper on failure; the calling test then goes on
  // with whatever file exists.
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(content), content.size());
}

// A log file of `size` bytes that starts with `marker`.
void writeLogOfSize(const QString& path, const QByteArray& marker, qint64 size) {
  QByteArray content = marker;
  // Pads with 'x' to exactly `size` bytes; `size` must be at least the marker's length.
  content.append(QByteArray(size - marker.size(), 'x'));
  writeFile(path, content);
}

LogRecord infoRecord(const QString& message, const IClock& clock) {
  // An info record from logger "Test", stamped with the given clock's time, with no error and no
  // trace.
  return LogRecord{LogLevel::info, message, QStringLiteral("Test"), clock.now(), std::nullopt, std::nullopt};
}

// Keeps what it is given, then fails, as a broken crash-report facility would.
class ThrowingCrashReports : public ICrashReports {
 public:
  bool available() const override { return true; }
  void addBreadcrumb(const QString& line) override {
    breadcrumbs.append(line);
    // The line is kept before the throw, so the test can count every breadcrumb that arrived even
    // though each call fails.
    throw std::runtime_error("breadcrumb upload failed");
  }
  QCoro::Task<> setCollectionEnabled(bool) override { co_return; }
  QStringList breadcrumbs;
};

// Captures what is written to standard error while it lives.
class StandardErrorCapture {
 public:
  // Points file descriptor 2 at a temporary file and keeps a duplicate of the original. stderr is
  // flushed first so output that is already buffered is not sent into the capture.
  StandardErrorCapture() {
    file_.open();
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(file_.handle(), STDERR_FILENO);
  }
  ~StandardErrorCapture() { restore(); }

  QString text() {
    // Restoring flushes stderr, so everything written so far is in the file before it is read.
    restore();
    file_.seek(0);
    return QString::fromUtf8(file_.readAll());
  }

 private:
  void restore() {
    // saved_ is set to -1 once restored, so the destructor after text() does nothing.
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
  }

  QTemporaryFile file_;
  int saved_ = -1;
};

class CapturingSink : public LogSink {
 public:
  // Keeps every record it receives, so any level filtering the test sees comes from the logger and
  // router.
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

    // The expected first line: timestamp with six-digit microseconds, level name, message and
    // logger name, joined by " | ".
    const QString line = QStringLiteral("2026-03-04 05:06:07.000089 | WARNING | Eject failed | Cards");
    const LogError plain = LogError::fromException(DiskFormatException("bad card"));
    LogError traced = plain;
    // A copy of the same error that carries its own trace, so the rows can test which trace is
    // printed.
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
    // When both have a trace, only the record's trace is printed; the error's trace is left out.
    QTest::newRow("the record's trace wins")
        << std::optional(traced) << std::optional<QString>("#0 record trace")
        << line + "\n### DiskFormatException: bad card\n#0 record trace";
    // With no error there is no "###" line, and the trace follows the first line directly.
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
    // Pins the numeric value of info, which level comparisons rely on.
    QCOMPARE(static_cast<int>(LogLevel::info), 800);
  }

  void loggersWriteInfoAndAbove() {
    auto sink = std::make_shared<CapturingSink>();
    LogRouter::instance().addSink(sink);
    const Logger logger(QStringLiteral("Tray"));
    // fine and config rank below info, so neither reaches the sink.
    logger.log(LogLevel::fine, QStringLiteral("dropped"));
    logger.log(LogLevel::config, QStringLiteral("dropped too"));
    logger.info(QStringLiteral("kept"));
    logger.error(QStringLiteral("failed"), LogError::fromException(std::logic_error("why")));
    Logger::root().warning(QStringLiteral("root"));
    // After removal nothing more reaches this sink, so the last info record is not counted.
    LogRouter::instance().removeSink(sink);
    logger.info(QStringLiteral("after removal"));

    // Three records: "kept", "failed" and "root".
    QCOMPARE(sink->records.size(), 3u);
    QCOMPARE(sink->records[0].message, QStringLiteral("kept"));
    // error() records at the severe level and attaches the LogError.
    QCOMPARE(sink->records[1].level, LogLevel::severe);
    // fromException names the kind after the exception class, here logic_error.
    QCOMPARE(sink->records[1].error->kind, QStringLiteral("logic_error"));
    // The root logger has an empty name.
    QCOMPARE(sink->records[2].loggerName, QString());
  }

  void consoleColoursByLevel() {
    char* buffer = nullptr;
    size_t size = 0;
    // Both sinks write into one growable memory buffer; buffer and size are valid only after
    // fclose, and the buffer must then be freed.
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
    // The colouring sink wraps severe in red (ESC[31m) and warning in yellow (ESC[33m), with the
    // reset code before the line break; info stays plain, and the sink built with false never
    // colours.
    QCOMPARE(text, "\x1b[31m" + prefix + "SEVERE | boom | Api\x1b[0m\n" +  //
                       "\x1b[33m" + prefix + "WARNING | hm | Api\x1b[0m\n" +  //
                       prefix + "INFO | ok | Api\n" +                         //
                       prefix + "SEVERE | boom | Api\n");
  }

  void rotationThresholdOnTheCheckAtCreation_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rotated");
    // Rotation starts at rotateAtBytes: one byte below it the file is left alone.
    QTest::newRow("one byte short") << RotatingFileLogSink::rotateAtBytes - 1 << false;
    // 5'242'880 is 5 × 1024 × 1024; a file of exactly this size is rotated.
    QTest::newRow("exactly 5 MiB") << qint64{5'242'880} << true;
  }

  void rotationThresholdOnTheCheckAtCreation() {
    QFETCH(qint64, size);
    QFETCH(bool, rotated);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.log"));
    writeLogOfSize(path, "old", size);
    auto clock = std::make_shared<FakeClock>();

    // The constructor checks the existing file's size, so rotation can happen before anything is
    // published.
    RotatingFileLogSink sink(path, clock);

    QCOMPARE(QFile::exists(path + ".1"), rotated);
    if (rotated) {
      QCOMPARE(QFileInfo(path + ".1").size(), size);
      // The fresh file starts with a "Rotated log." info record from the logger named "_".
      QVERIFY(readFile(path).endsWith(" | INFO | Rotated log. | _\n"));
    } else {
      QCOMPARE(QFileInfo(path).size(), size);
    }
  }

  void rotationShiftsEveryGenerationAndKeepsFifty() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.log"));
    // At exactly the threshold, constructing the sink rotates the file.
    writeLogOfSize(path, "current", RotatingFileLogSink::rotateAtBytes);
    writeFile(path + ".1", "one");
    writeFile(path + ".2", "two");
    writeFile(path + ".49", "forty-nine");
    // With .49 and .50 present, each .n moves to .n+1 and the old .50 is dropped, so at most fifty
    // generations remain.
    writeFile(path + ".50", "fifty");
    auto clock = std::make_shared<FakeClock>();

    RotatingFileLogSink sink(path, clock);
    sink.publish(infoRecord(QStringLiteral("after"), *clock));

    QVERIFY(readFile(path + ".1").startsWith("current"));
    QCOMPARE(readFile(path + ".2"), QByteArray("one"));
    QCOMPARE(readFile(path + ".3"), QByteArray("two"));
    QCOMPARE(readFile(path + ".50"), QByteArray("forty-nine"));
    QVERIFY(!QFile::exists(path + ".51"));
    const QList<QByteArray> lines = readFile(path).split('\n');
    QCOMPARE(lines.size(), 3);  // two records and the final line break
    QVERIFY(lines[0].endsWith(" | INFO | Rotated log. | _"));
    QVERIFY(lines[1].endsWith(" | INFO | after | Test"));
  }

  void sizeIsCheckedAtMostEveryFiveMinutes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.log"));
    auto clock = std::make_shared<FakeClock>();
    RotatingFileLogSink sink(path, clock);
    sink.publish(infoRecord(QStringLiteral("first"), *clock));
    // Another writer makes the file too large; only the next due check may notice.
    QFile grow(path);
    QVERIFY(grow.open(QIODevice::Append));
    grow.write(QByteArray(RotatingFileLogSink::rotateAtBytes, 'x'));
    grow.close();

    // 299 s after the last check the size is not yet looked at, even though the file is far too
    // large.
    clock->advance(299s);
    sink.publish(infoRecord(QStringLiteral("too early"), *clock));
    QVERIFY(!QFile::exists(path + ".1"));

    clock->advance(1s);
    // At 300 s the check is due; the "due" record is written first and then moved into .1 by the
    // rotation.
    sink.publish(infoRecord(QStringLiteral("due"), *clock));
    QVERIFY(readFile(path + ".1").contains("| due | Test\n"));
    QVERIFY(readFile(path).endsWith(" | INFO | Rotated log. | _\n"));

    // The next check is again 300 s away.
    grow.open(QIODevice::Append);
    grow.write(QByteArray(RotatingFileLogSink::rotateAtBytes, 'x'));
    grow.close();
    // The 300 s wait starts again at the check that rotated, so 299 s later nothing rotates.
    clock->advance(299s);
    sink.publish(infoRecord(QStringLiteral("still early"), *clock));
    QVERIFY(!QFile::exists(path + ".2"));
  }

  void fileIsClosedAfterTwoIdleMinutesAndReopened() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.log"));
    const QString movedAway = dir.filePath(QStringLiteral("moved.log"));
    auto clock = std::make_shared<FakeClock>();
    RotatingFileLogSink sink(path, clock);
    sink.publish(infoRecord(QStringLiteral("one"), *clock));

    // Still open after 119 s: a record follows the renamed file.
    clock->advance(119s);
    sink.closeIfIdle();
    QVERIFY(QFile::rename(path, movedAway));
    sink.publish(infoRecord(QStringLiteral("two"), *clock));
    QVERIFY(readFile(movedAway).contains("| two | Test"));
    QVERIFY(!QFile::exists(path));

    // Closed at 120 s: the next record opens the path afresh.
    clock->advance(120s);
    sink.closeIfIdle();
    sink.publish(infoRecord(QStringLiteral("three"), *clock));
    QVERIFY(readFile(path).contains("| three | Test"));
    QVERIFY(!readFile(movedAway).contains("three"));
  }

  void folderNamesAreSanitised_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "HALVICK" << "HALVICK";
    QTest::newRow("reserved characters") << "a<b>c:d\"e/f\\g|h?i*j" << "a_b_c_d_e_f_g_h_i_j";
    // Trailing dots and blanks are stripped, as many as there are.
    QTest::newRow("trailing blanks and dots") << "Corvane. . " << "Corvane";
    QTest::newRow("inner dots and blanks stay") << "Cor. vane" << "Cor. vane";
    // Names are cut to 255 characters.
    QTest::newRow("at most 255") << QString(300, 'n') << QString(255, 'n');
    // The cut happens before the trailing characters are stripped: 254 'n' plus ".xyz" is cut to
    // 254 'n' plus ".", and the dot is then removed.
    QTest::newRow("cut leaves a trailing dot") << QString(254, 'n') + ".xyz" << QString(254, 'n');
  }

  void folderNamesAreSanitised() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeFolderName(name), expected);
  }

  void aFailedWriteIsRetriedOnceAfterReopening() {
    // /dev/full opens and refuses every write.
    auto clock = std::make_shared<FakeClock>();
    // The sink opens /dev/full without an error; only writes fail there.
    RotatingFileLogSink sink(QStringLiteral("/dev/full"), clock);
    StandardErrorCapture stderrCapture;
    sink.publish(infoRecord(QStringLiteral("lost"), *clock));
    const QString printed = stderrCapture.text();
    // Two messages: one for the first write and one for the single retry after reopening.
    QCOMPARE(printed.count(QStringLiteral("Failed to write log file /dev/full")), 2);
  }

  void configuredOutputsWriteTheStartupLinesAndSurviveBreadcrumbFailures() {
    QTemporaryDir dataHome;
    // The data home is redirected to the temporary folder; with the organisation and application
    // names, the log is expected at HALVICK/Corvane/Corvane.log inside it.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("HALVICK"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    AppContext context;
    context.clock = std::make_shared<FakeClock>();
    auto crashReports = std::make_shared<ThrowingCrashReports>();
    context.crashReports = crashReports;
    const QString logPath = dataHome.filePath(QStringLiteral("HALVICK/Corvane/Corvane.log"));

    {
      // The outputs live only as long as `logging`; once it is gone, the later record must reach
      // neither the file nor the crash reports.
      const auto logging = Logging::configureLogging(context);
      Logger(QStringLiteral("Cards")).info(QStringLiteral("after start-up"));
    }
    Logger(QStringLiteral("Cards")).info(QStringLiteral("after the outputs are gone"));
    qunsetenv("XDG_DATA_HOME");

    const QList<QByteArray> lines = readFile(logPath).split('\n');
    // The four records are the version, platform and executable lines written at start-up, then
    // "after start-up".
    QCOMPARE(lines.size(), 5);  // four records and the final line break
    const auto package = PackageInfo::current();
    const QString startLine = QStringLiteral(" | INFO | Starting app version %1 (%2) | ");
    // The start-up lines end with " | " because their logger name is empty.
    QVERIFY(lines[0].endsWith(startLine.arg(package.version, package.buildNumber).toUtf8()));
    QVERIFY(lines[1].contains(" | INFO | Platform: linux "));
    QVERIFY(lines[2].endsWith(" | INFO | Executable: " + QCoreApplication::applicationFilePath().toUtf8() + " | "));
    QVERIFY(lines[3].endsWith(" | INFO | after start-up | Cards"));
    // Every one of the four records reached the crash reports although each call threw, so a
    // failing breadcrumb stops neither the later records nor the file output.
    QCOMPARE(crashReports->breadcrumbs.size(), 4);
    // The breadcrumb text equals the file line, timestamp included.
    QCOMPARE(crashReports->breadcrumbs[3].toUtf8(), lines[3]);
  }

  void missingFolderStopsStartUp() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("absent"));
    try {
      // The constructor throws std::runtime_error when the log's folder does not exist; QFAIL is
      // reached only if it does not throw.
      RotatingFileLogSink sink(folder + QStringLiteral("/Corvane.log"), std::make_shared<FakeClock>());
      QFAIL("created");
    } catch (const std::runtime_error& error) {
      QCOMPARE(QString::fromUtf8(error.what()),
               QStringLiteral("When initializing file logger, %1 must exist.").arg(folder));
    }
  }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "logging_test.moc"
