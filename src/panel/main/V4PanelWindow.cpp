#include "panel/main/V4PanelWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>

#include "panel/controls/PanelPainting.h"

namespace nw {

using namespace platform;

V4PanelWindow::V4PanelWindow() : Panel({0, 0, 240, 500}, WindowStyle::nonactivatingPanel) {
    configureFloatingPanelWindow(*this);
}

void configureFloatingPanelWindow(Panel& w) {
    w.setOpaque(false);
    w.setBackgroundColor(Color::clear());
    w.setMovableByWindowBackground(true);
    w.setHasShadow(true);
    w.setLevel(windowLevelForKey(WindowLevelKey::overlay));
    w.setCollectionBehavior(CollectionBehavior::canJoinAllSpaces);
    w.setFloatingPanel(true);
    w.setBecomesKeyOnlyIfNeeded(true);
    w.setHidesOnDeactivate(false);
}

PanelHostingView::PanelHostingView(QWidget* content) : View({0, 0, 240, 500}), content_(content) {
    hostQtWidget(content);
    focusReleaseMonitor_ = LocalEventMonitor::add(eventMaskFor(UIEventType::leftMouseDown), [this](UIEvent& e) {
        endTextEditingOnOutsideClick(*this, e);
        return std::optional<UIEvent>(e);
    });
}

PanelHostingView::~PanelHostingView() {
    if (focusReleaseMonitor_) LocalEventMonitor::remove(focusReleaseMonitor_);
}

double PanelHostingView::fittingHeight() const {
    if (!content_) return 0;
    return content_->sizeHint().height();
}

void PanelHostingView::layout() {
    // Focus rings are not part of the panel's look.
    if (content_)
        for (auto* w : content_->findChildren<QWidget*>()) w->setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool endTextEditingOnOutsideClick(PanelHostingView& view, const UIEvent& event) {
    Window* window = view.window();
    if (!window || !view.content() || (event.window && event.window != window)) return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !view.content()->isAncestorOf(focused)) return false;
    if (!qobject_cast<QLineEdit*>(focused) && !qobject_cast<QTextEdit*>(focused)) return false;
    // Window base coordinates (y up) into the field's widget coordinates (y down), through the
    // window's own widget: the content need not start at the window's top (a docked panel
    // centres it).
    const QPoint inWindow(int(event.locationInWindow.x), int(window->frame().height() - event.locationInWindow.y));
    const QPoint inField = focused->mapFrom(window->qtWindow(), inWindow);
    if (focused->rect().contains(inField)) return false;
    focused->clearFocus();
    return true;
}

namespace {

class DragGrip final : public QObject {
public:
    DragGrip(QWidget* root, Window* window) : QObject(root), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton || blocksWindowDrag(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QLineEdit*>(w))
                return false;
            dragging_ = true;
            start_ = me->globalPosition();
            startOrigin_ = window_->frame().origin;
            return false;
        }
        case QEvent::MouseMove: {
            if (!dragging_) return false;
            auto* me = static_cast<QMouseEvent*>(event);
            const QPointF d = me->globalPosition() - start_;
            // Qt's y grows downwards, the screen's upwards.
            window_->setFrameOrigin({startOrigin_.x + d.x(), startOrigin_.y - d.y()});
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!dragging_) return false;
            dragging_ = false;
            auto* me = static_cast<QMouseEvent*>(event);
            UIEvent up = UIEvent::mouse(UIEventType::leftMouseUp, {me->position().x(), me->position().y()});
            up.window = window_;
            LocalEventMonitor::run(up);
            return false;
        }
        default: return false;
        }
    }

private:
    Window* window_;
    bool dragging_ = false;
    QPointF start_;
    Point startOrigin_;
};

}  // namespace

void installPanelDragGrip(QWidget* widget, Window* window) {
    auto* grip = new DragGrip(widget, window);
    widget->installEventFilter(grip);
    for (auto* child : widget->findChildren<QWidget*>()) child->installEventFilter(grip);
}

}  // namespace nw
