#pragma once
// Window management and window effects for the main window, in the order start-up uses them.
#include <QColor>
#include <QCoroTask>
#include <QSize>

namespace corvane::app {

class IWindowFacility {
 public:
  virtual ~IWindowFacility() = default;

  virtual void ensureInitialized() = 0;
  virtual void setMinimumSize(QSize logicalSize, qreal devicePixelRatio) = 0;
  virtual qreal devicePixelRatio() const = 0;
  virtual QColor loadAccentColor() = 0;
  // The app draws its own window buttons, so the system's are hidden.
  virtual void initializeEffectsWithoutWindowControls() = 0;
  virtual QCoro::Task<> waitUntilReadyToShow() = 0;
  virtual void setTitleBarHidden() = 0;

  virtual void show() = 0;
  virtual void focus() = 0;
  virtual bool isMinimized() const = 0;
  virtual void restore() = 0;
};

}  // namespace corvane::app
