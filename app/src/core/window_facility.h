#pragma once
// Window management for the main window, in the order start-up uses it.
#include <QColor>
#include <QSize>

namespace corvane::app {

class IWindowFacility {
 public:
  virtual ~IWindowFacility() = default;

  virtual void ensureReady() = 0;
  // Logical pixels; the window system applies the device pixel ratio.
  virtual void setMinimumSize(QSize logicalSize) = 0;
  virtual QColor accentColor() const = 0;
  // The frame draws its own title bar and window buttons.
  virtual void hideSystemTitleBar() = 0;

  virtual void show() = 0;
  virtual void focus() = 0;
  virtual bool isMinimized() const = 0;
  virtual void restore() = 0;
};

}  // namespace corvane::app
