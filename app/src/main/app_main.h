#pragma once
// The app's entry: the start-up sequence, then the event loop.
class QWindow;
class QQmlEngine;

namespace corvane::app {

// Environment switch for tests and scripted checks: with CORVANE_QUIT_AFTER_STARTUP=1 the app ends with
// exit code 0 as soon as start-up is complete.
inline constexpr const char* quitAfterStartupVariable = "CORVANE_QUIT_AFTER_STARTUP";

// Runs start-up and the event loop of the running Q(Gui)Application; returns the exit code. `window` is
// the host's main window, hidden until start-up shows it; `engine` the host's UI engine. Both are null in
// headless mode, which runs everything but the window.
int runApp(QWindow* window, QQmlEngine* engine);

}  // namespace corvane::app
