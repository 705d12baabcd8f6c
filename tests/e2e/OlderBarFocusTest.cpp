// The older bar gives the keyboard focus back to the program the user draws in: a click in the
// bar makes the bar's window active, and once the pointer has left the bar the window manager is
// asked to activate the drawing program's window again - with automatic focus switching on only.
// While the bar has the keyboard the pen passes unfiltered, from the start on and after the bar's
// power button was pressed; back in the drawing program it is filtered with the power on, unless
// the application filter lists the program in front.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

class OlderBarFocus : public DesktopTest {
protected:
    // The window manager's active window (_NET_ACTIVE_WINDOW of the root).
    XWindowId activeWindow() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XWindowId active = 0;
        if (XGetWindowProperty(x().display(), x().root(), x().atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32 && count == 1)
            active = static_cast<XWindowId>(*reinterpret_cast<const unsigned long*>(data));
        if (data) XFree(data);
        return active;
    }
    bool waitForActive(XWindowId window, std::chrono::milliseconds timeout) {
        return x().waitUntil([&] { return activeWindow() == window; }, timeout);
    }

    // The drawing program in front, then the bar clicked and left; true when the focus came back.
    bool focusReturnsAfterLeavingTheBar(bool automaticFocusSwitching) {
        startDesktop({.compositor = false});
        auto& drawing = startOtherProgram("Drawing", qRgb(200, 70, 60), QRect(80, 520, 700, 250));
        NibwiseOptions options;
        options.defaults = [automaticFocusSwitching](platform::UserDefaults& d) {
            d.setBool("legacyMenuBar", true);
            d.setBool("automaticFocusSwitching", automaticFocusSwitching);
        };
        auto& nw = startNibwise(options);
        const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
        EXPECT_TRUE(bar) << nw.log();
        if (!bar) return false;
        x().activate(drawing.window());
        EXPECT_TRUE(waitForActive(drawing.window(), 5s)) << "the drawing program is in front before the click";

        // A click on the bar row's background, between the power switch and the first stage button.
        const QPoint row(bar->geometry.x() + 136, bar->geometry.y() + 167 + 25);
        x().movePointer(row);
        x().click(row);
        EXPECT_TRUE(waitForActive(bar->id, 5s)) << "a click on the bar makes its window active";
        // Out of the bar's band (the row grown by 20 points on every side), well below the row, or
        // above it where the row lies along the screen's bottom (the pointer stops at the edge).
        const int away = row.y() + 300 < x().screenSize().height() ? 1 : -1;
        x().movePointer(QPoint(row.x(), row.y() + away * 80));
        x().movePointer(QPoint(row.x() + 4, row.y() + away * 150));
        const bool returned = waitForActive(drawing.window(), automaticFocusSwitching ? 5s : 1500ms);
        screenshot();
        return returned;
    }
};

TEST_F(OlderBarFocus, LeavingTheBarGivesTheFocusBackWithAutomaticSwitchingOn) {
    EXPECT_TRUE(focusReturnsAfterLeavingTheBar(true)) << nibwise().log();
    EXPECT_TRUE(nibwise().logContains("Fokus zurück an Fenster"));
}

TEST_F(OlderBarFocus, LeavingTheBarKeepsTheFocusWithAutomaticSwitchingOff) {
    EXPECT_FALSE(focusReturnsAfterLeavingTheBar(false));
}

// The pen's strokes over a drawing program, with the older bar: `visualAlongAStroke` draws one
// and answers the most of the smoothing visual seen along it (none while the pen is not filtered).
class OlderBarPen : public OlderBarFocus {
protected:
    void startWithTheBar(bool power) {
        auto& nw = startOverTheCanvas([power](platform::UserDefaults& d) {
            d.setBool("powerEnabled", power);
            d.setBool("legacyMenuBar", true);
        });
        bar = nw.waitForWindowOfClass("MenuContainerWindow");
        ASSERT_TRUE(bar) << nw.log();
        ASSERT_TRUE(waitForActive(bar->id, 5s)) << "the bar comes up with the keyboard";
    }
    NibwiseProcess& startOverTheCanvas(const std::function<void(platform::UserDefaults&)>& more) {
        startDesktop({.compositor = false});
        canvas = &startOtherProgram("Canvas", qRgb(0x80, 0x80, 0x80), QRect(100, 480, 800, 300));
        NibwiseOptions options = withDefaults([more](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 1000);
            d.setDouble("v4PanelPositionY", 20);
            writeTwoPositionFilters(d);
            more(d);
        });
        options.arguments = {"--input=simulated:rate=20,stroke=200,640,800,640," + trigger().string()};
        return startNibwise(options);
    }
    std::filesystem::path trigger() { return session().folder() / "pen-stroke"; }
    int visualAlongAStroke(const std::string& label) {
        const std::filesystem::path done = trigger().string() + ".done";
        const QRect along(150, 600, 700, 80);
        std::filesystem::remove(done);
        std::FILE* file = std::fopen(trigger().c_str(), "w");
        EXPECT_TRUE(file);
        if (file) std::fclose(file);
        int most = 0;
        QImage shot;
        const bool drawn = x().waitUntil(
            [&] {
                QImage now = x().screenshot();
                if (const int blue = image::bluePixels(now, along); blue >= most) {
                    most = blue;
                    shot = now;
                }
                return std::filesystem::exists(done);
            },
            15s);
        EXPECT_TRUE(drawn) << "the pen did not draw";
        keep(shot, label);
        return most;
    }
    // A click into the drawing program gives it the keyboard.
    void clickTheDrawingProgram() {
        x().click(QPoint(500, 520));
        ASSERT_TRUE(waitForActive(canvas->window(), 5s)) << "the click gave the drawing program the keyboard";
    }

    OtherProgram* canvas = nullptr;
    std::optional<XWindowInfo> bar;
};

// With the power on the program comes up with the older bar, which takes the keyboard: the pen
// passes unfiltered (no smoothing visual along a stroke) until the user clicks into the drawing
// program, and is filtered from then on.
TEST_F(OlderBarPen, AStartWithTheBarLetsThePenPassUntilTheDrawingProgramHasTheKeyboard) {
    startWithTheBar(true);
    EXPECT_EQ(visualAlongAStroke("bar-has-the-keyboard"), 0) << "the pen was filtered while the bar had the keyboard";
    clickTheDrawingProgram();
    EXPECT_GT(visualAlongAStroke("drawing-program-has-the-keyboard"), 40) << "the pen is not filtered with the power on";
}

// The bar's power button switched on while the bar has the keyboard takes effect once the user is
// back in the drawing program: the pen working the bar is not filtered meanwhile.
TEST_F(OlderBarPen, ThePowerSwitchedOnInTheBarTakesEffectWhenTheBarGivesTheKeyboardUp) {
    startWithTheBar(false);
    x().click(bar->geometry.topLeft() + QPoint(109, 192));  // the bar's power button
    waitUntilIdle();
    EXPECT_EQ(visualAlongAStroke("power-on-bar-has-the-keyboard"), 0)
        << "the pen was filtered while the bar had the keyboard";
    clickTheDrawingProgram();
    EXPECT_GT(visualAlongAStroke("power-on-drawing-program-has-the-keyboard"), 40)
        << "the power switched on in the bar did not filter the pen";
}

// A popover of the bar counts as the bar: while it has the keyboard (a tool's popover takes it as
// it opens, the presets popover at a click on its title) the pen passes unfiltered, as while the
// bar has it; the click into the drawing program that closes it lets the pen be filtered again.
TEST_F(OlderBarPen, ThePenPassesUnfilteredWhileAPopoverOfTheBarHasTheKeyboard) {
    startWithTheBar(true);
    clickTheDrawingProgram();
    struct Popover {
        std::string name;
        QPoint button;  // from the bar window's top left
        bool clickedInside;
    };
    for (const Popover& p : {Popover{"rulers", {613, 192}, false}, Popover{"presets", {703, 192}, true}}) {
        SCOPED_TRACE(p.name);
        x().click(bar->geometry.topLeft() + p.button);
        std::optional<XWindowInfo> popover;
        ASSERT_TRUE(x().waitUntil(
            [&] {
                for (const auto& w : nibwise().windows())
                    if (w.role == "PopoverWindow" && x().isViewable(w.id)) popover = w;
                return popover.has_value();
            },
            5s))
            << "its button opened no popover";
        if (p.clickedInside) x().click(x().geometry(popover->id).topLeft() + QPoint(x().geometry(popover->id).width() / 2, 10));
        waitUntilIdle();
        EXPECT_EQ(visualAlongAStroke(p.name + "-popover-has-the-keyboard"), 0)
            << "the pen was filtered while the bar's popover had the keyboard";
        clickTheDrawingProgram();
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(popover->id); }, 5s)) << "the click left it open";
        EXPECT_GT(visualAlongAStroke(p.name + "-popover-closed"), 40) << "the pen is not filtered with the power on";
    }
}

// The application filter as a user meets it: the pen is filtered in the drawing program, passes
// unfiltered while the window in front is one of a listed program, and is filtered again when it
// is not, also when the window in front changes its class (a program that names itself only once
// its window is up) rather than another window coming to the front.
TEST_F(OlderBarPen, ThePenPassesUnfilteredInAListedProgramAlsoWhenItsWindowRenamesItself) {
    auto& nw = startOverTheCanvas([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setStringArray("appChooserBundleIDs", {"nwtest_sketch"});
        d.setInteger("appChooserMode", 0);  // everywhere except in the listed programs
    });
    ASSERT_TRUE(nw.waitUntilLaunched()) << nw.log();
    clickTheDrawingProgram();
    EXPECT_GT(visualAlongAStroke("drawing-program"), 40) << "the pen is not filtered in a program not listed";

    auto setClass = [&](const std::string& name) {
        const std::string both = name + '\0' + name + '\0';
        XChangeProperty(x().display(), canvas->window(), XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(both.data()), static_cast<int>(both.size()));
        XFlush(x().display());
    };
    setClass("nwtest_sketch");
    ASSERT_TRUE(nw.waitForLog("[AppFilter] Angehalten in nwtest_sketch", 5s)) << nw.log();
    EXPECT_EQ(visualAlongAStroke("listed-program"), 0) << "the pen was filtered in a listed program";

    setClass("nwtest_window");
    ASSERT_TRUE(nw.waitForLog("[AppFilter] Fortgesetzt in nwtest_window", 5s)) << nw.log();
    EXPECT_GT(visualAlongAStroke("drawing-program-again"), 40) << "the pen is not filtered back in the drawing program";
    EXPECT_TRUE(nw.quit());
}

}  // namespace
}  // namespace nw::e2e
