/*
 * Implements IWindowFacility by holding a guarded pointer to a QWindow that it does not delete.
 */
#pragma once
// The window facility over the host's QWindow.
#include "core/window_facility.h"

#include <QPointer>
#include <QWindow>

namespace corvane::app {

class QtWindowFacility final : public IWindowFacility {
 public:
  explicit QtWindowFacility(QWindow* window);

  void ensureReady() override;
  void setMinimumSize(QSize logicalSize) override;
  QColor accentColor() const override;
  void hideSystemTitleBar() override;
  void show() override;
  void focus() override;
  bool isMinimized() const override;
  void restore() override;

 private:
  // QPointer turns null when the host destroys the window.
  QPointer<QWindow> window_;
};

}  // namespace corvane::app
