/*
 * Fills the AppContext with this platform's facilities, runs the numbered start-up steps in order,
 * hands the context to App, exposes App's holders to the UI engine, then runs the event loop and
 * returns its exit code. The window facility exists only when a window is passed, so headless runs
 * skip every window step.
 */
#include "main/app_main.h"

#include "app/app.h"
#include "core/package_info.h"
#include "features/disks/platform_disks.h"
#include "features/disks/service_client.h"
#include "features/disks/system_disks_platform.h"
#include "features/logging/logging.h"
#include "features/settings/qsettings_preference_store.h"
#include "features/window_lifecycle/qt_window_facility.h"
#include "main/platform_facilities.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace corvane::app {

namespace {

const QString updateFeedUrl = QStringLiteral("https://updates.halvick.com/corvane/appcast.xml");
// Logical pixels, applied in step 4 as the window's minimum size.
constexpr QSize minimumWindowSize{800, 700};

}  // namespace

int runApp(QWindow* window, QQmlEngine* engine) {
  // Plug-in registration: without a disk backend the app still starts, with no working disk source.
  try {
    SystemDisksPlatform::registerWith();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }

  AppContext context;
  if (window) {
    context.window = std::make_shared<QtWindowFacility>(window);
  }
  context.notifications = std::make_shared<DesktopNotifications>();
  context.launchAtLogin = std::make_shared<LaunchAtLogin>();
  context.autoUpdate = std::make_shared<PackageManagerUpdates>();
  context.crashReports = std::make_shared<NoCrashReports>();

  // 1. The host has made the UI engine for this app; the screens load into it in step 8.

  // 2.
  std::unique_ptr<Logging> logging;
  try {
    logging = Logging::configureLogging(context);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    // Without logging the app does not start: exit code 1, before the window is shown or the event
    // loop runs.
    return 1;
  }

  // 3.
  context.notifications->setup(QStringLiteral("Corvane"), QStringLiteral("requireCreate"));

  // 4. The window appears, still empty, before the first screen is built.
  QColor accentColor;
  if (context.window) {
    context.window->ensureReady();
    context.window->setMinimumSize(minimumWindowSize);
    // Read here because context is moved into App before the engine gets the colour; without a
    // window it stays an invalid QColor.
    accentColor = context.window->accentColor();
    context.window->hideSystemTitleBar();
    context.window->show();
  }

  // 5.
  const auto package = PackageInfo::current();
  context.launchAtLogin->setup(package.appName,
                               QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

  // 6.
  context.preferenceStore = std::make_shared<QSettingsPreferenceStore>();

  // 7. The check runs while the app starts.
  context.autoUpdate->setFeedUrl(updateFeedUrl);
  context.autoUpdate->checkForUpdatesInBackground();

  // 8.
  context.serviceClient = std::make_shared<Win32PipeClient>();
  context.disks = std::make_shared<PlatformDisks>(context.serviceClient);
  // context is moved from here on, so later reads go through app. App lives on this stack until
  // exec returns, so the object pointers handed to the engine stay valid for the whole event loop.
  App app(std::move(context));
  if (engine) {
    engine->rootContext()->setContextProperty(QStringLiteral("accentColor"), accentColor);
    engine->rootContext()->setContextProperty(QStringLiteral("preferences"), &app.preferences());
    engine->rootContext()->setContextProperty(QStringLiteral("windowLifecycleManager"),
                                              &app.windowLifecycleManager());
  }

  if (qEnvironmentVariable(quitAfterStartupVariable) == QLatin1String("1")) {
    // A zero-time single shot fires only once exec has started the loop, so exec returns 0 right
    // after the queued start-up work.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  }
  return QCoreApplication::exec();
}

}  // namespace corvane::app
