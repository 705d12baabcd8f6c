#include "platform/ui/HoverUnderPointer.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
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
        if (type == QEvent::MouseButtonRelease || (type == QEvent::Hide && isPopUp(watched))) {
            if (!pending_.empty()) post();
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

    std::vector<QPointer<QWidget>> pending_;
    bool posted_ = false;
};

}  // namespace

void followPointerOverMovingWidgets() {
    static QPointer<HoverFollower> follower;
    if (follower || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    follower = new HoverFollower(qApp);
    qApp->installEventFilter(follower);
}

}  // namespace nw::platform
