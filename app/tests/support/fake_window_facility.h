/*
 * Stands in for the main window: each command appends its name to calls in order, and minimized is
 * a plain field that the test can set to steer isMinimized and restore.
 */
#pragma once
// Records what the app asked of the main window.
#include "core/window_facility.h"

#include <QStringList>

namespace corvane::app::testing {

class FakeWindowFacility final : public IWindowFacility {
 public:
  void ensureReady() override { calls.append("ensureReady"); }
  void setMinimumSize(QSize logicalSize) override {
    minimumSize = logicalSize;
    calls.append("setMinimumSize");
  }
  // A fixed colour that is not recorded in calls.
  QColor accentColor() const override { return Qt::green; }
  void hideSystemTitleBar() override { calls.append("hideSystemTitleBar"); }
  void show() override {
    visible = true;
    calls.append("show");
  }
  void focus() override { calls.append("focus"); }
  bool isMinimized() const override { return minimized; }
  void restore() override {
    minimized = false;
    calls.append("restore");
  }

  QStringList calls;
  QSize minimumSize;
  bool visible = false;
  bool minimized = false;
};

}  // namespace corvane::app::testing
