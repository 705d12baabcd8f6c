#pragma once
// Owns the preferences panel and its content for the life of the process: show() makes the one
// controller on first use and later only brings the same panel front (closing it only hides it,
// so its place and the selected tab survive). The panel's height follows the content, which
// reports it with "v4PrefsContentSizeDidChange" {"height": points}: the panel grows and shrinks
// downward from a fixed top edge, never taller than its screen's visible area, and is moved up
// to rest on the bottom of that area when it would hang below it. The window manager's
// decoration (its title bar with the close button) counts as part of the panel: the whole of
// it stays within the visible area, at every height and whenever the manager tells the
// decoration anew. When the screens change (a monitor unplugged, a smaller resolution), a panel
// that lay whole on the screens and does not now comes onto the screen holding its top left
// corner (else the main one), whole where it fits. Main thread only.
#include <memory>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "preferences/V4PrefsView.h"

namespace nw {

class V4PrefsWindow;

class V4PrefsWindowController final : public platform::WindowController, public platform::WindowDelegate {
public:
    static constexpr const char* kContentSizeDidChangeNotification = "v4PrefsContentSizeDidChange";
    static constexpr const char* kHeightKey = "height";

    // Brings the preferences front, making the one controller on first use.
    static void show();
    // The one controller shown by show(); null before the first show().
    static V4PrefsWindowController* shared();

    // Over the shared settings, coordinator, shortcuts and defaults.
    V4PrefsWindowController();
    // Over the given ones (tests).
    explicit V4PrefsWindowController(const PrefsEnvironment& environment);
    ~V4PrefsWindowController() override;

    // Fits the panel to the content height h (points); see the top of the file.
    virtual void resize(double contentHeight);

    V4PrefsView& prefsView() const { return *view_; }

    // The window manager framed the panel: it is fitted again, decoration included.
    void windowDidChangeDecoration(platform::Window&) override;

private:
    // Moves the panel, decoration included, into its screen's visible area (width and height
    // are left as they are).
    void keepOnScreen();
    // After a change of the screens: the panel back onto them (see the top of the file).
    void followScreens();
    // The decoration to fit the window to: the present one, or the one last seen while shown.
    platform::EdgeInsets decorationToFit(platform::Window& w);

    std::shared_ptr<V4PrefsView> view_;
    double requestedHeight_ = 0;  // the content's last reported height, points
    // The window manager's decoration as last seen on the shown window: a closed window has none,
    // and a height fitted then would open again too tall for the title bar that comes back.
    platform::EdgeInsets shownDecoration_{};
    platform::ObserverToken heightObserver_, screenObserver_;
    std::vector<platform::Rect> screensBefore_;  // the screens' frames as the last change left them
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
