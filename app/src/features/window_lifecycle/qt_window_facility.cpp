/*
 * Forwards each window request to the host's QWindow, and reads the accent from the application
 * palette's Highlight colour.
 */
#include "features/window_lifecycle/qt_window_facility.h"

#include <QGuiApplication>
#include <QPalette>

namespace corvane::app {

QtWindowFacility::QtWindowFacility(QWindow* window) : window_(window) {}

// create() makes the native window, so start-up can set its size and flags before it is shown.
void QtWindowFacility::ensureReady() { window_->create(); }

void QtWindowFacility::setMinimumSize(QSize logicalSize) { window_->setMinimumSize(logicalSize); }

QColor QtWindowFacility::accentColor() const { return QGuiApplication::palette().color(QPalette::Highlight); }

void QtWindowFacility::hideSystemTitleBar() { window_->setFlag(Qt::FramelessWindowHint, true); }

void QtWindowFacility::show() { window_->show(); }

void QtWindowFacility::focus() {
  window_->raise();
  window_->requestActivate();
}

bool QtWindowFacility::isMinimized() const { return window_->windowStates().testFlag(Qt::WindowMinimized); }

// Clears only the minimised flag, so a window that was also maximised comes back maximised.
void QtWindowFacility::restore() { window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized); }

}  // namespace corvane::app
