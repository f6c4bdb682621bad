/*
 * Holds the shared window context and shows a QML dialog as an awaitable task. The dialog is
 * created in two phases so its parent, modality and close policy are set before creation
 * completes; it is then opened and awaited on one relay signal that either closed() or destruction
 * fires.
 */
#include "ui/shared/show_corvane_dialog.h"

#include "core/async.h"

#include <QCoroSignal>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace corvane::app {

namespace {

// A QPointer, so windowsContext() returns null once the item is destroyed.
QPointer<QQuickItem> currentWindowsContext;

// QtQuick.Controls' Popup.CloseOnEscape: Escape still closes, a click outside does not.
constexpr int closeOnEscapeOnly = 0x10;

}  // namespace

QQuickItem* windowsContext() { return currentWindowsContext; }

void setWindowsContext(QQuickItem* context) { currentWindowsContext = context; }

QCoro::Task<std::optional<QVariant>> showCorvaneDialog(IWindowFacility* window, QPointer<QQuickItem> context,
                                                      QQmlComponent* builder) {
  if (window) {
    window->show();
    window->focus();
  }
  if (!context || !context->window()) {
    co_return std::nullopt;
  }

  // The item's own QML context is used when it has one, so the dialog resolves names as the item
  // does; otherwise the engine's root context.
  QQmlContext* creationContext = qmlContext(context);
  if (!creationContext) {
    creationContext = builder->engine()->rootContext();
  }
  QObject* dialog = builder->beginCreate(creationContext);
  if (!dialog) {
    co_return std::nullopt;
  }
  // The QObject parent ties the dialog's lifetime to the context; the visual parent set next is
  // the window's content item, so the popup covers the whole window.
  dialog->setParent(context);
  dialog->setProperty("parent", QVariant::fromValue(context->window()->contentItem()));
  dialog->setProperty("modal", true);
  dialog->setProperty("closePolicy", closeOnEscapeOnly);
  builder->completeCreate();

  // The dialog goes with its context; then there is no answer.
  const QPointer<QObject> alive(dialog);
  // The popup's closed() is only reachable by name; relayed, qCoro can await it.
  detail::TaskFinishedSignal closed;
  QObject::connect(dialog, SIGNAL(closed()), &closed, SIGNAL(finished()));
  QObject::connect(dialog, &QObject::destroyed, &closed, &detail::TaskFinishedSignal::finished);
  QMetaObject::invokeMethod(dialog, "open");
  auto closing = qCoro(&closed, &detail::TaskFinishedSignal::finished);
  co_await std::move(closing);
  if (!alive) {
    co_return std::nullopt;
  }

  const QVariant result = dialog->property("returnValue");
  dialog->deleteLater();
  // An unset or null returnValue gives nothing rather than an empty QVariant.
  if (!result.isValid() || result.isNull()) {
    co_return std::nullopt;
  }
  co_return result;
}

}  // namespace corvane::app
