#include "panel/main/V4PanelWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <QTextEdit>

#include "panel/controls/PanelPainting.h"

namespace nw {

using namespace platform;

V4PanelWindow::V4PanelWindow() : Panel({0, 0, 240, 500}, WindowStyle::nonactivatingPanel) {
    configureFloatingPanelWindow(*this);
}

int floatingPanelLevel() { return windowLevelForKey(WindowLevelKey::overlay); }

void configureFloatingPanelWindow(Panel& w) {
    w.setOpaque(false);
    w.setBackgroundColor(Color::clear());
    w.setMovableByWindowBackground(true);
    w.setHasShadow(true);
    w.setLevel(floatingPanelLevel());
    w.setCollectionBehavior(CollectionBehavior::canJoinAllSpaces);
    w.setFloatingPanel(true);
    w.setBecomesKeyOnlyIfNeeded(true);
    w.setHidesOnDeactivate(false);
}

namespace {

// Qt gives a press on a hosted widget to that widget alone, past the window's monitors: this
// watch hands each left press on the content to the hosting view's click rule before the widget
// sees it, so that a click on another row, a button or the background ends a rename as a click
// on the window's own views does.
class ContentPressWatch final : public QObject {
public:
    explicit ContentPressWatch(PanelHostingView& host) : host_(host) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* press = static_cast<QMouseEvent*>(event);
        QWidget* content = host_.content();
        auto* widget = qobject_cast<QWidget*>(watched);
        Window* window = host_.window();
        if (press->button() != Qt::LeftButton || !content || !widget || !window || !window->qtWindow() ||
            (widget != content && !content->isAncestorOf(widget)))
            return false;
        const QPointF inWindow = window->qtWindow()->mapFromGlobal(press->globalPosition());
        UIEvent down = UIEvent::mouse(UIEventType::leftMouseDown,
                                      {inWindow.x(), window->frame().height() - inWindow.y()});
        down.window = window;
        endTextEditingOnOutsideClick(host_, down);
        return false;
    }

private:
    PanelHostingView& host_;
};

}  // namespace

PanelHostingView::PanelHostingView(QWidget* content) : View({0, 0, 240, 500}), content_(content) {
    hostQtWidget(content);
    focusReleaseMonitor_ = LocalEventMonitor::add(eventMaskFor(UIEventType::leftMouseDown), [this](UIEvent& e) {
        endTextEditingOnOutsideClick(*this, e);
        return std::optional<UIEvent>(e);
    });
    contentPressWatch_ = std::make_unique<ContentPressWatch>(*this);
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

// One per root widget, for as long as it lives. A press on the root's widgets starts the drag;
// the moves and the release are taken from the native window itself, before any widget: the
// panel rebuilds parts of itself while it is dragged (its header, when it comes loose), and Qt
// hands no widget the rest of a drag whose pressed widget went away.
class DragGrip final : public QObject {
public:
    DragGrip(QWidget* root, Window* window) : QObject(root), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        // A move without the button is a drag whose release went elsewhere: it ends there.
        const bool ended = type == QEvent::MouseButtonRelease ||
                           (type == QEvent::MouseMove && !(me->buttons() & Qt::LeftButton));
        if (qobject_cast<QWindow*>(watched)) {
            if (!dragging_) return false;
            if (ended) {
                release(*me);
                return false;
            }
            if (type == QEvent::MouseMove) {
                move(me->globalPosition());
                return true;
            }
            return false;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        if (type == QEvent::MouseButtonPress) {
            if (me->button() != Qt::LeftButton || blocksWindowDrag(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QLineEdit*>(w))
                return false;
            dragging_ = true;
            last_ = me->globalPosition();
            rebase(last_);
            native_ = w->window()->windowHandle();
            if (native_) native_->installEventFilter(this);
            return false;
        }
        // Without a native window (not shown yet) the widgets carry the drag.
        if (!dragging_ || native_) return false;
        if (ended) {
            release(*me);
            return false;
        }
        move(me->globalPosition());
        return true;
    }

private:
    void move(QPointF now) {
        // The program reshaped the panel since the last move (it took its content's height): the
        // rest of the drag starts from there. A panel only moved by the program (a docked one
        // snapped back to its edge) is still measured from the press.
        if (window_->frame().size != size_) rebase(last_);
        const QPointF d = now - start_;
        // Qt's y grows downwards, the screen's upwards.
        window_->setFrameOrigin({startOrigin_.x + d.x(), startOrigin_.y - d.y()});
        last_ = now;
        // Reshaped as it moved: coming loose from its edge centres it on the pointer.
        if (window_->frame().size != size_) rebase(now);
    }
    void release(const QMouseEvent& me) {
        dragging_ = false;
        if (native_) native_->removeEventFilter(this);
        native_ = nullptr;
        UIEvent up = UIEvent::mouse(UIEventType::leftMouseUp, {me.position().x(), me.position().y()});
        up.window = window_;
        LocalEventMonitor::run(up);
    }
    void rebase(QPointF pointer) {
        start_ = pointer;
        startOrigin_ = window_->frame().origin;
        size_ = window_->frame().size;
    }

    Window* window_;
    QPointer<QWindow> native_;  // the window the drag's moves come from
    bool dragging_ = false;
    QPointF start_, last_;  // global pointer positions (Qt's, y down): the drag's start, its last move
    Point startOrigin_;     // the window's origin at start_
    Size size_;             // the window's size at start_
};

}  // namespace

void installPanelDragGrip(QWidget* widget, Window* window) {
    // Found by name: the grip has no meta-object of its own for findChild to tell it apart by.
    static const QString kName = QStringLiteral("nwPanelDragGrip");
    QObject* grip = widget->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    if (!grip) {
        grip = new DragGrip(widget, window);
        grip->setObjectName(kName);
    }
    // Installing again keeps one filter per widget; widgets built since get it too.
    widget->installEventFilter(grip);
    for (auto* child : widget->findChildren<QWidget*>()) child->installEventFilter(grip);
}

}  // namespace nw
