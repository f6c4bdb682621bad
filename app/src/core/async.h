#pragma once
// Helpers for QCoro tasks: one time-out helper for workflows, and a blocking wait for code outside the
// event loop (tests, command-line subcommands).
#include <QCoroSignal>
#include <QCoroTask>
#include <QEventLoop>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace corvane::app {

class TimeoutException : public std::runtime_error {
 public:
  explicit TimeoutException(std::chrono::milliseconds timeout);
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  std::chrono::milliseconds timeout_;
};

namespace detail {

// moc cannot process templates, so the "task finished" signal lives here.
class TaskFinishedSignal : public QObject {
  Q_OBJECT
 signals:
  void finished();
};

template <typename T>
struct TaskOutcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  bool done = false;
  TaskFinishedSignal signal;

  T take() {
    if (error) {
      std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
      return std::move(*value);
    }
  }
};

// Awaits `task` and records how it ended. Not a capturing lambda: a coroutine's captures die with the
// lambda object, its parameters live in the coroutine frame.
template <typename T>
QCoro::Task<> recordOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->value = true;
    } else {
      outcome->value = co_await std::move(task);
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  emit outcome->signal.finished();
}

}  // namespace detail

// Races `task` against a timer. Throws TimeoutException when the timer wins; the task itself then runs on
// to its end unobserved (QCoro tasks cannot be cancelled), so it must not touch state the caller owns.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  auto recorder = detail::recordOutcome<T>(std::move(task), outcome);
  if (!outcome->done) {
    auto finishedOrTimedOut = qCoro(&outcome->signal, &detail::TaskFinishedSignal::finished, timeout);
    co_await std::move(finishedOrTimedOut);
  }
  if (!outcome->done) {
    throw TimeoutException(timeout);
  }
  co_return outcome->take();
}

// Runs a nested event loop until `task` ends; returns its value or rethrows its exception.
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T waitForTask(QCoro::Task<T> task) {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  QEventLoop loop;
  QObject::connect(&outcome->signal, &detail::TaskFinishedSignal::finished, &loop, &QEventLoop::quit);
  auto recorder = detail::recordOutcome<T>(std::move(task), outcome);
  if (!outcome->done) {
    loop.exec();
  }
  return outcome->take();
}

}  // namespace corvane::app
