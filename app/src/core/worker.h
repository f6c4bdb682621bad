#pragma once
// Background workers: a function runs on a pool thread with copies of its inputs and hands a copy of its
// result back; the awaiting coroutine resumes on its own (UI) thread. An exception thrown in the worker is
// carried back and rethrown where the worker is awaited.
#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane::app {

template <typename T>
struct WorkerOutcome {
  std::optional<T> value;
  std::exception_ptr error;

  T take() && {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

// Starts `work` at once; the future never throws, its outcome holds the value or the exception.
template <typename Work>
QFuture<WorkerOutcome<std::invoke_result_t<Work&>>> startWorker(QThreadPool* pool, Work work) {
  using T = std::invoke_result_t<Work&>;
  return QtConcurrent::run(pool, [work = std::move(work)]() mutable {
    WorkerOutcome<T> outcome;
    try {
      outcome.value.emplace(work());
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
}

template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runInWorker(Work work, QThreadPool* pool = QThreadPool::globalInstance()) {
  auto outcome = co_await startWorker(pool, std::move(work));
  co_return std::move(outcome).take();
}

}  // namespace corvane::app
