#pragma once
// Long-lived app logic lives in state holders: the state is an immutable value record, a change builds a
// new record, replaces the old one and tells the listeners at once, on the UI thread.
#include <QObject>

#include <utility>

namespace corvane::app {

// The signal lives in a non-template base because moc cannot process templates. QML binds to the
// Q_PROPERTYs a concrete holder declares with NOTIFY stateChanged.
class StateHolderBase : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  // Emitted synchronously from setState, after the new state is in place.
  void stateChanged();
};

template <typename State>
class StateHolder : public StateHolderBase {
 public:
  explicit StateHolder(State initial, QObject* parent = nullptr)
      : StateHolderBase(parent), state_(std::move(initial)) {}

  const State& state() const { return state_; }

  // Calls `listener(state)` on every change until `context` is destroyed.
  template <typename Listener>
  QMetaObject::Connection listen(const QObject* context, Listener listener) const {
    return connect(this, &StateHolderBase::stateChanged, context,
                   [this, listener = std::move(listener)] { listener(state_); });
  }

 protected:
  // Replaces the state and notifies synchronously. An equal record is not a change: nobody is told.
  void setState(State next) {
    if (next == state_) {
      return;
    }
    state_ = std::move(next);
    emit stateChanged();
  }

 private:
  State state_;
};

}  // namespace corvane::app
