// Modal dialogs through showCorvaneDialog.
#include "core/async.h"
#include "ui/shared/show_corvane_dialog.h"
#include "fake_window_facility.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

using namespace corvane::app;
using corvane::app::testing::FakeWindowFacility;

namespace {

// answer() stores the value and then closes. Closing without it leaves returnValue unset, which
// the tests expect back as nullopt.
const QByteArray dialogQml = R"(
import QtQuick
import QtQuick.Controls
Dialog {
  objectName: "testDialog"
  property var returnValue
  function answer(value) { returnValue = value; close() }
}
)";

}  // namespace

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a new, shown window with a page item under its content item and a component
  // built from dialogQml. isReady fails the test if the QML did not compile.
  void init() {
    window = std::make_unique<QQuickWindow>();
    window->resize(800, 700);
    window->show();
    page = new QQuickItem(window->contentItem());
    component = std::make_unique<QQmlComponent>(&engine);
    component->setData(dialogQml, QUrl());
    QVERIFY2(component->isReady(), qPrintable(component->errorString()));
  }

  void cleanup() {
    component.reset();
    window.reset();
  }

  // The zero-delay timer fires once the wait's event loop runs, after the dialog has been created
  // under page. It checks that the dialog is visible and modal with closePolicy 0x10, then answers
  // 42. The facility records its show and focus calls in that order.
  void returnsWhatTheDialogClosesWith() {
    FakeWindowFacility facility;
    QObject* dialog = nullptr;
    QTimer::singleShot(0, this, [&] {
      dialog = page->findChild<QObject*>("testDialog");
      QVERIFY(dialog);
      QVERIFY(dialog->property("visible").toBool());
      QVERIFY(dialog->property("modal").toBool());
      QCOMPARE(dialog->property("closePolicy").toInt(), 0x10);
      QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, QVariant(42)));
    });
    const auto result = waitForTask(showCorvaneDialog(&facility, page, component.get()));
    QVERIFY(dialog);
    QCOMPARE(result, std::optional<QVariant>(42));
    QCOMPARE(facility.calls, (QStringList{"show", "focus"}));
  }

  void closingWithoutAnAnswerGivesNothing() {
    QTimer::singleShot(0, this, [&] { QMetaObject::invokeMethod(page->findChild<QObject*>("testDialog"), "close"); });
    QCOMPARE(waitForTask(showCorvaneDialog(nullptr, page, component.get())), std::nullopt);
  }

  // A page without a parent item makes the call return nullopt without creating a dialog, though
  // the facility still gets show and focus.
  void aDetachedContextGivesNothingAtOnce() {
    FakeWindowFacility facility;
    page->setParentItem(nullptr);
    QCOMPARE(waitForTask(showCorvaneDialog(&facility, page, component.get())), std::nullopt);
    QVERIFY(!page->findChild<QObject*>("testDialog"));
    QCOMPARE(facility.calls, (QStringList{"show", "focus"}));
    delete page;
  }

  // Deleting the page while the dialog is open ends the wait with nullopt.
  void removingTheContextEndsTheWait() {
    QTimer::singleShot(0, this, [&] { delete page; });
    QCOMPARE(waitForTask(showCorvaneDialog(nullptr, page, component.get())), std::nullopt);
  }

  // The context starts unset, follows setWindowsContext, and becomes null again when the page is
  // deleted.
  void windowsContextIsAbsentUntilSet() {
    QCOMPARE(windowsContext(), nullptr);
    setWindowsContext(page);
    QCOMPARE(windowsContext(), page);
    delete page;
    QCOMPARE(windowsContext(), nullptr);
  }

 private:
  // Declared before component, so the component is destroyed before the engine. cleanup() also
  // resets the component before the window.
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* page = nullptr;
  std::unique_ptr<QQmlComponent> component;
};

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
