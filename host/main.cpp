// corvane: starts the app with its main window, headless with --headless, or runs a subcommand
// ("corvane <subcommand> ...") without a display.
#include "app/subcommands.h"
#include "main/app_main.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

namespace {

// The version record the app names its data folders from.
void setIdentity() {
  QCoreApplication::setOrganizationName(QStringLiteral("HALVICK"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
}

bool hasArgument(int argc, char* argv[], const char* wanted) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], wanted) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1 && argv[1][0] != '-') {
    const auto subcommand = corvane::app::findSubcommand(QString::fromLocal8Bit(argv[1]));
    if (!subcommand) {
      std::fprintf(stderr, "Unknown command: %s\n", argv[1]);
      return 2;
    }
    QCoreApplication app(argc, argv);
    setIdentity();
    return subcommand(QCoreApplication::arguments().mid(2));
  }

  if (hasArgument(argc, argv, "--headless")) {
    QCoreApplication app(argc, argv);
    setIdentity();
    return corvane::app::runApp(nullptr, nullptr);
  }

  QGuiApplication app(argc, argv);
  setIdentity();
  QQmlEngine engine;
  QQuickWindow window;
  window.setTitle(QStringLiteral("Corvane"));
  window.resize(1280, 720);
  return corvane::app::runApp(&window, &engine);
}
