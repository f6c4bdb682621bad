#pragma once
// Which page the main window shows; changePage is the one way any part of the app brings a page to the
// front.
#include "core/state_holder.h"
#include "core/window_facility.h"

#include <QCoroTask>

#include <memory>

namespace corvane::app {

class PreferencesPageValues {
  Q_GADGET
 public:
  // In navigation order.
  enum class PreferencesPage { cards, destinations, settings, help };
  Q_ENUM(PreferencesPage)
};
using PreferencesPage = PreferencesPageValues::PreferencesPage;

class Preferences : public StateHolder<PreferencesPage> {
  Q_OBJECT
  Q_PROPERTY(int page READ pageIndex NOTIFY stateChanged)

 public:
  // Without a window (headless mode) only the page changes.
  explicit Preferences(std::shared_ptr<IWindowFacility> window, QObject* parent = nullptr);

  // Sets the page, then shows the main window, restoring it first when minimised.
  QCoro::Task<> changePage(PreferencesPage page);
  // For the navigation pane: the page at that position.
  Q_INVOKABLE void changePageAt(int index);

  int pageIndex() const { return static_cast<int>(state()); }

 private:
  std::shared_ptr<IWindowFacility> window_;
};

}  // namespace corvane::app
