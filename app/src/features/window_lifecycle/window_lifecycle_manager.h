#pragma once
// Whether the main window's frame has been set up; it happens once per run.
#include "core/state_holder.h"

namespace corvane::app {

class WindowLifecycleManager : public StateHolder<bool> {
  Q_OBJECT
  Q_PROPERTY(bool initialized READ initialized NOTIFY stateChanged)

 public:
  explicit WindowLifecycleManager(QObject* parent = nullptr) : StateHolder<bool>(false, parent) {}

  // A second call changes nothing.
  void initialize() { setState(true); }
  bool initialized() const { return state(); }
};

}  // namespace corvane::app
