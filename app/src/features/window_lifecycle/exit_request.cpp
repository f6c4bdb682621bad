/*
 * Turns the operating system's quit requests into one call of _handleExitRequest on the event
 * loop. On Windows it follows the application's commitDataRequest signal, when the application is
 * a QGuiApplication. Elsewhere the constructor installs a handler for SIGTERM, SIGHUP and SIGINT
 * that writes one byte into a socket pair; a QSocketNotifier on the other end wakes the event
 * loop, so logging and exit run outside the signal handler. The destructor puts back the actions
 * that were in place before.
 */
#include "features/window_lifecycle/exit_request.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "corvane/platform/linux/unique_fd.h"
#endif

namespace corvane::app {

#ifndef Q_OS_WIN
namespace {

// A signal handler may only write to a descriptor; the event loop reads the other end.
platform::UniqueFd signalWriteEnd;
platform::UniqueFd signalReadEnd;
constexpr std::array exitSignals{SIGTERM, SIGHUP, SIGINT};
// Filled by the constructor's sigaction calls, index for index with exitSignals, so the destructor
// can restore each earlier action.
std::array<struct sigaction, exitSignals.size()> previousActions{};

void onExitSignal(int) {
  const char byte = 1;
  // Only write is called here because it is async-signal-safe; the byte's value is never read.
  [[maybe_unused]] const auto written = ::write(signalWriteEnd.get(), &byte, 1);
}

}  // namespace
#endif

ExitRequestListener::ExitRequestListener(QObject* parent) : QObject(parent) {
#ifdef Q_OS_WIN
  // Windows ends the session through the session manager's commit request.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, [this] { _handleExitRequest(); });
  }
#else
  int fds[2];
  // If the pair cannot be made, no handler is installed and notifier_ stays null, which the
  // destructor checks before restoring anything.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    log_.warning(QStringLiteral("Cannot listen for exit requests"));
    return;
  }
  signalWriteEnd.reset(fds[0]);
  signalReadEnd.reset(fds[1]);
  notifier_ = std::make_unique<QSocketNotifier>(signalReadEnd.get(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { _handleExitRequest(); });
  struct sigaction action {};
  action.sa_handler = onExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < exitSignals.size(); ++i) {
    ::sigaction(exitSignals[i], &action, &previousActions[i]);
  }
#endif
}

ExitRequestListener::~ExitRequestListener() {
#ifndef Q_OS_WIN
  if (!notifier_) {
    return;
  }
  for (std::size_t i = 0; i < exitSignals.size(); ++i) {
    ::sigaction(exitSignals[i], &previousActions[i], nullptr);
  }
  notifier_.reset();
  signalWriteEnd.reset();
  signalReadEnd.reset();
#endif
}

void ExitRequestListener::_handleExitRequest() {
  log_.info(QStringLiteral("Exit requested"));
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace corvane::app
