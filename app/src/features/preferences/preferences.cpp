/*
 * Holds the main window's current page as state and brings the window forward whenever the page
 * changes.
 */
#include "features/preferences/preferences.h"

namespace corvane::app {

Preferences::Preferences(std::shared_ptr<IWindowFacility> window, QObject* parent)
    : StateHolder<PreferencesPage>(PreferencesPage::cards, parent), window_(std::move(window)) {}

QCoro::Task<> Preferences::changePage(PreferencesPage page) {
  setState(page);
  if (window_) {
    if (window_->isMinimized()) {
      window_->restore();
    }
    window_->show();
    window_->focus();
  }
  co_return;
}

void Preferences::changePageAt(int index) {
  // Indexes outside 0 to 3 (cards to help), such as -1 or 4, are ignored.
  if (index >= static_cast<int>(PreferencesPage::cards) && index <= static_cast<int>(PreferencesPage::help)) {
    changePage(static_cast<PreferencesPage>(index));
  }
}

}  // namespace corvane::app
