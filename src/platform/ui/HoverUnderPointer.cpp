#include "platform/ui/HoverUnderPointer.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace nw::platform {

namespace {

class HoverFollower final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        // Held back while a button was down or a pop-up was open: now.
        if (type == QEvent::MouseButtonRelease) {
            if (!pending_.empty() || afterPopUp_) post();
            return false;
        }
        // A pop-up that closes on a key (Escape, Return) with the pointer moved on meanwhile: Qt
        // tells the widget the pointer is over now that it entered, but never tells the one the
        // pop-up was opened on that the pointer left it, and a list row kept its hover look.
        if (type == QEvent::Hide && isPopUp(watched)) {
            afterPopUp_ = true;
            post();
            return false;
        }
        if (type != QEvent::Move && type != QEvent::Resize) return false;
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Windows that move or grow under the pointer hear of it from the X server.
        if (widget->isWindow() || !widget->isVisible()) return false;
        QWidget* window = widget->window();
        if (window->underMouse()) schedule(window);
        return false;
    }

private:
    static bool isPopUp(QObject* object) {
        return object->isWidgetType() && static_cast<QWidget*>(object)->windowType() == Qt::Popup;
    }

    void schedule(QWidget* window) {
        if (std::find(pending_.begin(), pending_.end(), window) == pending_.end()) pending_.emplace_back(window);
        post();
    }
    void post() {
        if (std::exchange(posted_, true)) return;
        QMetaObject::invokeMethod(this, &HoverFollower::pointAgain, Qt::QueuedConnection);
    }

    // One still move where the pointer is, for each window whose widgets moved under it. Not while
    // a button is held (a drag's moves are the hand's), a pop-up takes the pointer or a widget
    // grabbed it: then at the button's release or the pop-up's closing.
    void pointAgain() {
        posted_ = false;
        if (QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget() ||
            QWidget::mouseGrabber())
            return;
        const auto windows = std::exchange(pending_, {});
        std::optional<QPoint> global;
        if (std::exchange(afterPopUp_, false)) {
            global = QCursor::pos();  // one question to the server
            leaveWhereThePointerIsNot(*global);
        }
        for (const QPointer<QWidget>& window : windows) {
            if (!window || !window->isVisible() || !window->underMouse()) continue;
            QWindow* handle = window->windowHandle();
            if (!handle) continue;
            if (!global) global = QCursor::pos();  // one question to the server
            const QPointF local = handle->mapFromGlobal(QPointF(*global));
            if (!QRectF(QPointF(0, 0), QSizeF(handle->size())).contains(local)) continue;
            QMouseEvent still(QEvent::MouseMove, local, local, QPointF(*global), Qt::NoButton, Qt::NoButton,
                              QGuiApplication::keyboardModifiers());
            QCoreApplication::sendEvent(handle, &still);
        }
    }

    // Tells each widget that still holds the pointer as under it, while the pointer is elsewhere,
    // that it left: the deepest first, as Qt does.
    static void leaveWhereThePointerIsNot(QPoint global) {
        std::vector<QPointer<QWidget>> left;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || isPopUp(window)) continue;
            auto stale = [&](QWidget* w) {
                return w->testAttribute(Qt::WA_UnderMouse) && !w->rect().contains(w->mapFromGlobal(global));
            };
            const auto children = window->findChildren<QWidget*>();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (stale(*it)) left.emplace_back(*it);
            if (stale(window)) left.emplace_back(window);
        }
        for (const QPointer<QWidget>& w : left) {
            if (!w) continue;  // gone with a widget left before it
            w->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(w, &leave);
            if (w && w->testAttribute(Qt::WA_Hover)) {
                const QPointF local = w->mapFromGlobal(QPointF(global));
                QHoverEvent hoverLeave(QEvent::HoverLeave, local, QPointF(global), local);
                QCoreApplication::sendEvent(w, &hoverLeave);
            }
        }
    }

    std::vector<QPointer<QWidget>> pending_;
    bool posted_ = false;
    bool afterPopUp_ = false;  // a pop-up closed since the last turn
};

}  // namespace

void followPointerOverMovingWidgets() {
    static QPointer<HoverFollower> follower;
    if (follower || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    follower = new HoverFollower(qApp);
    qApp->installEventFilter(follower);
}

}  // namespace nw::platform
