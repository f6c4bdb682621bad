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

template <typename T>
QCoro::Task<T> awaitWorker(QFuture<WorkerOutcome<T>> future) {
  auto outcome = co_await future;
  co_return std::move(outcome).take();
}

// Not itself a coroutine. GCC 12 destroys some temporaries of a full-expression that contains a
// co_await twice (arguments copied into a coroutine's by-value parameters, lambdas), so coroutines here
// await only named tasks (`auto task = f(...); co_await std::move(task);`), and public coroutine entry
// points take their arguments in a plain function that hands them on as named values.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runInWorker(Work work, QThreadPool* pool = QThreadPool::globalInstance()) {
  auto future = startWorker(pool, std::move(work));
  return awaitWorker(std::move(future));
}

}  // namespace corvane::app
