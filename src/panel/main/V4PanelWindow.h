#pragma once
// The floating panel's window, the hosting view that carries a panel's Qt content, and the drag
// grip that lets that content move its window.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "overlay/OwnWindows.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace nw {

// The one panel window: a borderless non-activating panel on every space at the overlay level.
// It takes key only for text fields, never becomes main, always takes mouse moves, and accepts
// any frame (the controller keeps it on screen).
class V4PanelWindow final : public platform::Panel, public OwnWindow {
public:
    V4PanelWindow();
    OwnWindowKind ownWindowKind() const override { return OwnWindowKind::panel; }
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    bool acceptsMouseMovedEvents() const override { return true; }
    void setAcceptsMouseMovedEvents(bool) override {}
    platform::Rect constrainFrameRect(const platform::Rect& proposed, const platform::Screen*) const override {
        return proposed;
    }
};

// The set-up shared by the panel window and detached section windows: transparent, shadowed,
// at the overlay level on every space, key only for text fields, staying when the program
// deactivates.
void configureFloatingPanelWindow(platform::Panel& window);
// The level those windows stand at, and the panel's notch and dock indicator with them (whatever
// level the panel is lowered to for a moment, e.g. while the update check's alert shows).
int floatingPanelLevel();

// Carries a panel's Qt content (the main panel or a detached section) and ends text editing when
// the user clicks elsewhere in its window. It installs its one click monitor itself and removes
// it when it goes; presses that Qt hands straight to the content's widgets (rows, buttons, the
// background) are judged by the same rule.
class PanelHostingView final : public platform::View {
public:
    explicit PanelHostingView(QWidget* content);
    ~PanelHostingView() override;

    QWidget* content() const { return content_; }
    // The monitor's token, 0 when none is installed.
    int focusReleaseMonitor() const { return focusReleaseMonitor_; }
    // The content's preferred height (points).
    double fittingHeight() const;
    void layout() override;

private:
    QPointer<QWidget> content_;
    int focusReleaseMonitor_ = 0;
    std::unique_ptr<QObject> contentPressWatch_;
};

// The click rule of the hosting view's monitor: a click in the view's window outside the text
// field being edited ends the editing. True when it ended editing; the event always passes on.
bool endTextEditingOnOutsideClick(PanelHostingView& view, const platform::UIEvent& event);

// Makes presses on `widget` and its children (except controls that block window drags) move
// `window`; the release is passed to the program's local monitors as a left mouse-up, as for a
// window dragged by its background.
void installPanelDragGrip(QWidget* widget, platform::Window* window);

}  // namespace nw
