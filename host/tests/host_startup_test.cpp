// The corvane executable as a user starts it: offscreen, with its data and config folders in a temporary
// folder.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Starts the executable in the constructor; home is declared before process, so process is
// destroyed first and the folder still exists while the child is ended.
class HostProcess {
 public:
  explicit HostProcess(const QStringList& arguments, bool quitAfterStartup = false) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the window needs a display; headless mode and subcommands run without one.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // The window mode gets the offscreen platform. Headless mode drops any inherited value, so it
    // must start with no display platform at all.
    if (!arguments.contains("--headless")) {
      environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
      environment.remove("QT_QPA_PLATFORM");
    }
    // Both XDG folders lie under home, so the log lands at data/HALVICK/Corvane inside it and
    // nothing outside is touched.
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    if (quitAfterStartup) {
      environment.insert("CORVANE_QUIT_AFTER_STARTUP", "1");
    }
    process.setProcessEnvironment(environment);
    process.start(CORVANE_EXECUTABLE, arguments);
  }

  QString logPath() const { return home.filePath("data/HALVICK/Corvane/Corvane.log"); }

  QStringList logLines() const {
    QFile file(logPath());
    // A log that does not exist yet reads as no lines, so waitForLogLines keeps polling.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  bool waitForLogLines(int count) const {
    // Polls while processing events until the log has at least count lines, giving up after 10
    // seconds.
    return QTest::qWaitFor([&] { return logLines().size() >= count; }, 10'000);
  }

  QTemporaryDir home;
  QProcess process;
};

// "{time} | INFO | {message} | " on the root logger, whose name is empty.
QRegularExpression rootInfoLine(const QString& messagePattern) {
  // Matches a timestamp with six digits of fractional seconds, the INFO level, the message and a
  // final " | " with nothing after it, which is where the empty root logger name stands.
  return QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \| INFO \| )" + messagePattern + R"( \| $)");
}

// The first three lines must be, in order: the version, the platform and the absolute executable
// path.
void verifyStartupLines(const QStringList& lines) {
  QVERIFY2(lines.size() >= 3, qPrintable(lines.join('\n')));
  QVERIFY2(rootInfoLine(R"(Starting app version \d+\.\d+\.\d+ \(\w+\))").match(lines[0]).hasMatch(),
           qPrintable(lines[0]));
  QVERIFY2(rootInfoLine(R"(Platform: linux \S+)").match(lines[1]).hasMatch(), qPrintable(lines[1]));
  // Escaping makes characters in the path such as dots match literally.
  QVERIFY2(rootInfoLine("Executable: " + QRegularExpression::escape(QFileInfo(CORVANE_EXECUTABLE).absoluteFilePath()))
               .match(lines[2])
               .hasMatch(),
           qPrintable(lines[2]));
}

}  // namespace

class HostStartupTest : public QObject {
  Q_OBJECT

 private slots:
  void startsLogsAndQuits() {
    // No arguments, so the window mode runs offscreen and quits by itself after start-up.
    HostProcess host({}, true);
    QVERIFY(host.process.waitForFinished(20'000));
    QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.process.exitCode(), 0);
    verifyStartupLines(host.logLines());
    // The console gets the same records.
    const QStringList console = QString::fromUtf8(host.process.readAllStandardOutput()).split('\n');
    QVERIFY(console.size() >= 3);
    // The first three console lines must match the log file exactly.
    QCOMPARE(console.mid(0, 3), host.logLines().mid(0, 3));
  }

  void exitRequestLogsAndEndsWithZero_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("with window") << QStringList{};
    QTest::newRow("headless") << QStringList{"--headless"};
  }

  void exitRequestLogsAndEndsWithZero() {
    QFETCH(QStringList, arguments);
    HostProcess host(arguments);
    QVERIFY(host.waitForLogLines(3));
    verifyStartupLines(host.logLines());
    QTest::qWait(200);  // the event loop is running once start-up has ended
    ::kill(static_cast<pid_t>(host.process.processId()), SIGTERM);
    QVERIFY(host.process.waitForFinished(10'000));
    QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.process.exitCode(), 0);
    QVERIFY(rootInfoLine("Exit requested").match(host.logLines().last()).hasMatch());
  }

  void unknownSubcommandIsRefused() {
    HostProcess host({"frobnicate"});
    QVERIFY(host.process.waitForFinished(10'000));
    QCOMPARE(host.process.exitCode(), 2);
    QCOMPARE(host.process.readAllStandardError(), QByteArray("Unknown command: frobnicate\n"));
    // main refuses the subcommand before any logging starts, so no log file is created.
    QVERIFY(!QFile::exists(host.logPath()));
  }
};

QTEST_GUILESS_MAIN(HostStartupTest)
#include "host_startup_test.moc"
