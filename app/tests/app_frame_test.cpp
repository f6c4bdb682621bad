// The start-up sequence in process, the page holder and the window frame's holders.
#include "app/app.h"
#include "core/async.h"
#include "features/logging/log_location.h"
#include "features/settings/qsettings_preference_store.h"
#include "main/app_main.h"
#include "fake_window_facility.h"
#include "memory_preference_store.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane::app;
using corvane::app::testing::FakeWindowFacility;
using corvane::app::testing::MemoryPreferenceStore;

// Runs each private slot as one test case under the QGuiApplication that main sets up.
class AppFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void startupShowsTheWindowAndLogs() {
    QQmlEngine engine;
    QQuickWindow window;
    window.setTitle("Corvane");
    window.resize(1280, 720);
    // Makes runApp quit as soon as start-up is done instead of waiting for the user.
    qputenv(quitAfterStartupVariable, "1");
    QCOMPARE(runApp(&window, &engine), 0);
    // Unset at once so the switch cannot end later runs in the same process.
    qunsetenv(quitAfterStartupVariable);

    QVERIFY(window.isVisible());
    QCOMPARE(window.minimumSize(), QSize(800, 700));
    // The minimum is smaller than the size set above, so the window keeps 1280 by 720.
    QCOMPARE(window.size(), QSize(1280, 720));
    QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
    // The log goes under the temporary data folder that main points XDG_DATA_HOME at, in folders
    // named after the organisation and application.
    QCOMPARE(getLogPath(), qEnvironmentVariable("XDG_DATA_HOME") + "/HALVICK/Corvane/Corvane.log");
    QFile log(getLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("| INFO | Starting app version "));
  }

  void changePageShowsTheWindowRestoringItFirst() {
    auto window = std::make_shared<FakeWindowFacility>();
    // Minimised, so changePage must restore the window before it shows and focuses it.
    window->minimized = true;
    Preferences preferences(window);
    QCOMPARE(preferences.state(), PreferencesPage::cards);
    QSignalSpy changes(&preferences, &StateHolderBase::stateChanged);

    waitForTask(preferences.changePage(PreferencesPage::settings));

    QCOMPARE(preferences.state(), PreferencesPage::settings);
    QCOMPARE(preferences.property("page").toInt(), 2);
    QCOMPARE(changes.count(), 1);
    // The fake records each window call by name, in call order.
    QCOMPARE(window->calls, (QStringList{"restore", "show", "focus"}));

    // Not minimised: only shown and focused; the same page again notifies nobody.
    window->calls.clear();
    waitForTask(preferences.changePage(PreferencesPage::settings));
    QCOMPARE(window->calls, (QStringList{"show", "focus"}));
    QCOMPARE(changes.count(), 1);
  }

  // Position 1 is the destinations page; a null window facility is accepted here.
  void navigationSelectsThePageAtItsPosition() {
    Preferences preferences(nullptr);
    preferences.changePageAt(1);
    QCOMPARE(preferences.state(), PreferencesPage::destinations);
    preferences.changePageAt(4);  // no such item
    QCOMPARE(preferences.state(), PreferencesPage::destinations);
  }

  void theFrameInitialisesTheLifecycleOnce() {
    WindowLifecycleManager manager;
    QSignalSpy changes(&manager, &StateHolderBase::stateChanged);
    QVERIFY(!manager.initialized());
    manager.initialize();
    manager.initialize();
    QVERIFY(manager.initialized());
    // Only the first initialize changes the state, hence one notification.
    QCOMPARE(changes.count(), 1);

    AppContext withWindow;
    withWindow.window = std::make_shared<FakeWindowFacility>();
    // App marks the lifecycle initialised on construction only when its context has a window.
    QVERIFY(App(withWindow).windowLifecycleManager().initialized());
    QVERIFY(!App(AppContext{}).windowLifecycleManager().initialized());
  }

  void thePlatformStoreKeepsDocumentsExactly() {
    SettingsData data;
    // Commas, quotes, a semicolon, brackets, equals signs, a hash, a backslash and a non-ASCII
    // letter, all of which must survive the settings file unchanged.
    data.destinations = {Destination{"C:\\Backup, \"main\"", "Backup; [1] = ä", DestinationType::local}};
    data.hotkeyJson = nlohmann::ordered_json{{"key", "E"}, {"modifiers", {"ctrl", "alt"}}};
    data.ignoredFileEndings = {"a,b", "=", "#x"};
    {
      // Scoped so the first repository and its store are gone before the second one reads the
      // file.
      SettingsRepository repository(std::make_shared<QSettingsPreferenceStore>(), std::make_shared<SystemClock>());
      waitForTask(repository.saveSettings(data));
    }
    SettingsRepository reopened(std::make_shared<QSettingsPreferenceStore>(), std::make_shared<SystemClock>());
    QCOMPARE(reopened.loadSettings(), data);
    // The file sits under the temporary config folder, named after the organisation and
    // application.
    QVERIFY(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/HALVICK/Corvane.conf"));
  }

  void settingsComeFromThePreferenceStore() {
    AppContext context;
    auto store = std::make_shared<MemoryPreferenceStore>();
    // App reads its settings from the store in its context.
    store->values["settings"] = R"({"minDestinations": 1})";
    context.preferenceStore = store;
    App app(context);
    QCOMPARE(app.settings().state().minDestinations, 1);
    // settings() hands out the same object on every call.
    QCOMPARE(&app.settings(), &app.settings());
  }
};

int main(int argc, char* argv[]) {
  // The app's folders must be in place before Qt first reads them.
  QTemporaryDir home;
  // QTemporaryDir removes the folder when main returns, so nothing outlives the run.
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
  QGuiApplication app(argc, argv);
  // These names form the log and settings paths that the tests compare.
  QCoreApplication::setOrganizationName("HALVICK");
  QCoreApplication::setApplicationName("Corvane");
  AppFrameTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "app_frame_test.moc"
