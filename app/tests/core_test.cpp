// The runtime pieces every holder and workflow is built on.
#include "core/async.h"
#include "core/state_holder.h"
#include "core/text_form.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace corvane::app;
using namespace std::chrono_literals;

namespace {

// The defaulted equality lets the holder recognise an unchanged state and skip notifying.
struct Counter {
  int count = 0;
  QString label;
  bool operator==(const Counter&) const = default;
};

// Exposes setState through set() so the tests can drive state changes directly.
class CounterHolder : public StateHolder<Counter> {
 public:
  CounterHolder() : StateHolder<Counter>(Counter{}) {}
  void set(Counter next) { setState(std::move(next)); }
};

// Renders through TextForm, so the form test can check that nested values print with their own
// toString.
struct Inner {
  int id = 0;
  QString toString() const { return TextForm(QStringLiteral("Inner")).field("id", id).text(); }
};

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value) {
  co_await QCoro::sleepFor(delay);
  co_return value;
}

// Throws only after resuming from the sleep, so the exception travels out of a suspended
// coroutine.
QCoro::Task<int> failAfter(std::chrono::milliseconds delay) {
  co_await QCoro::sleepFor(delay);
  throw std::runtime_error("broken");
}

// Throws before its first suspension. The co_return is there only to make the function a
// coroutine.
QCoro::Task<> failAtOnce() {
  throw std::logic_error("at once");
  co_return;
}

}  // namespace

class CoreTest : public QObject {
  Q_OBJECT

 private slots:
  void listenersSeeTheNewStateBeforeTheChangeReturns() {
    CounterHolder holder;
    QList<int> seen;
    QObject context;
    holder.listen(&context, [&](const Counter& state) { seen.append(state.count); });

    holder.set({1, QStringLiteral("a")});
    QCOMPARE(seen, QList<int>{1});  // no event loop ran
    holder.set({2, QStringLiteral("a")});
    QCOMPARE(seen, (QList<int>{1, 2}));
    QCOMPARE(holder.state().count, 2);
  }

  // The initial state is Counter{}, so set({}) is equal and emits nothing. Of the two {3, "x"}
  // calls only the first changes the state, which gives one signal.
  void anEqualStateIsNotAChange() {
    CounterHolder holder;
    int changes = 0;
    QObject::connect(&holder, &StateHolderBase::stateChanged, [&] { ++changes; });
    holder.set({});
    holder.set({3, QStringLiteral("x")});
    holder.set({3, QStringLiteral("x")});
    QCOMPARE(changes, 1);
  }

  // Destroying the context at the end of the block drops the listener, so the second set() is not
  // seen.
  void listenersEndWithTheirContext() {
    CounterHolder holder;
    int calls = 0;
    {
      QObject context;
      holder.listen(&context, [&](const Counter&) { ++calls; });
      holder.set({1, {}});
    }
    holder.set({2, {}});
    QCOMPARE(calls, 1);
  }

  // Strings print unquoted and lists in brackets. An empty optional prints as null and a filled
  // one as its value. Whole doubles keep ".0", and 1.5e21 switches to exponent form.
  void textFormListsFieldsInOrder() {
    const QString text = TextForm(QStringLiteral("Sample"))
                             .field("name", QStringLiteral("card"))
                             .field("count", 3)
                             .field("ok", false)
                             .field("inner", Inner{7})
                             .field("items", QStringList{QStringLiteral("a"), QStringLiteral("b")})
                             .field("nothing", std::optional<int>{})
                             .field("nested", QList<Inner>{Inner{1}, Inner{2}})
                             .field("maybeItems", std::optional<QStringList>{{QStringLiteral("c")}})
                             .text();
    QCOMPARE(text, QStringLiteral("Sample(name: card, count: 3, ok: false, inner: Inner(id: 7), items: [a, b], "
                                  "nothing: null, nested: [Inner(id: 1), Inner(id: 2)], maybeItems: [c])"));
    QCOMPARE(TextForm(QStringLiteral("Empty")).text(), QStringLiteral("Empty()"));
    QCOMPARE(TextForm(QStringLiteral("Speed"))
                 .field("whole", 2.0)
                 .field("fraction", 0.1)
                 .field("large", 1.5e21)
                 .field("negative", -3.0)
                 .text(),
             QStringLiteral("Speed(whole: 2.0, fraction: 0.1, large: 1.5e+21, negative: -3.0)"));
  }

  void waitForTaskReturnsTheValue() { QCOMPARE(waitForTask(valueAfter(10ms, 42)), 42); }

  void waitForTaskRethrows() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitForTask(failAfter(10ms)));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, waitForTask(failAtOnce()));
  }

  void withTimeoutPassesResultsAndFailuresThrough() {
    QCOMPARE(waitForTask(withTimeout(valueAfter(10ms, 5), 2s)), 5);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitForTask(withTimeout(failAfter(10ms), 2s)));
  }

  // The 50 ms timer beats the 2 s task. The exception reports the timeout it was given, and the
  // elapsed check shows the 2 s sleep was not waited out.
  void withTimeoutThrowsWhenTheTimerWins() {
    QElapsedTimer elapsed;
    elapsed.start();
    try {
      waitForTask(withTimeout(valueAfter(2s, 1), 50ms));
      QFAIL("no timeout");
    } catch (const TimeoutException& error) {
      QCOMPARE(error.timeout(), 50ms);
    }
    QVERIFY(elapsed.elapsed() < 1500);
  }
};

QTEST_GUILESS_MAIN(CoreTest)
#include "core_test.moc"
