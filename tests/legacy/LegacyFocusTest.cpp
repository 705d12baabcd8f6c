// Giving the focus back to the window the user was drawing in when the pointer leaves the bar:
// only with automatic focus switching on, only to a window that is still there and is not one of
// ours, and only where a window manager takes the request; every refusal is logged.
#include <gtest/gtest.h>

#include "legacy/LegacyFocus.h"
#include "legacy/MenuContainerView.h"
#include "platform/Log.h"
#include "platform/ui/WindowActivation.h"
#include "support/MenuBarFixture.h"

namespace nw {
namespace {

using platform::Point;
using platform::Rect;
using platform::UIEvent;
using platform::UIEventType;
using platform::WindowActivation;

// What the fake backend reports and what it was asked to do. The defaults describe the situation
// in which a request goes through, so a test case changes just the one answer it is about.
struct FakeWindowSystem {
    // The same id is expected in the first case's log text and in the recorded request, so the
    // three have to change together.
    std::optional<WindowActivation::WindowId> lastForeign = 0x2a00007;
    bool windowManager = true;
    bool viewable = true;
    bool ours = false;
    // Grows by one entry per request and is emptied only when a test assigns a fresh struct.
    std::vector<WindowActivation::WindowId> requests;
};

// Holds a reference, not a copy, so a change to the test's struct shows in the next answer without
// installing a new backend.
class FakeActivationBackend final : public WindowActivation::Backend {
public:
    explicit FakeActivationBackend(FakeWindowSystem& s) : s_(s) {}
    std::optional<WindowActivation::WindowId> lastForeignActiveWindow() override { return s_.lastForeign; }
    bool windowManagerActivates() override { return s_.windowManager; }
    // This and the ownership answer ignore the id they are given; one flag speaks for whichever
    // window is asked about.
    bool isViewable(WindowActivation::WindowId) override { return s_.viewable; }
    bool belongsToThisProgram(WindowActivation::WindowId) override { return s_.ours; }
    void requestActivation(WindowActivation::WindowId window) override { s_.requests.push_back(window); }
    // The remaining overrides are inert. Only requestActivation leaves a trace, so the tests count
    // requests made through it and no other focus change.
    WindowActivation::WindowId activeWindow() override { return 0; }
    WindowActivation::WindowId inputFocus() override { return 0; }
    void setInputFocus(WindowActivation::WindowId) override {}

private:
    FakeWindowSystem& s_;
};

class LegacyFocusTest : public test::MenuBarFixture {
protected:
    // Members are initialised before this body runs, so `windows` exists when the backend takes
    // its reference.
    LegacyFocusTest() { WindowActivation::shared().setBackend(std::make_unique<FakeActivationBackend>(windows)); }
    // This body runs before `windows` is destroyed, so the shared object is handed a null backend
    // while the fake's reference is still valid.
    ~LegacyFocusTest() override { WindowActivation::shared().setBackend(nullptr); }

    // The pointer goes into the bar row and out again, as the user leaves the bar after a click.
    void leaveTheBar() {
        auto& view = menuBar.container->containerView();
        auto* window = menuBar.window.get();
        const Point inside = view.convertPointToScreen(Point{60, 190});
        const Point outside = view.convertPointToScreen(Point{60, 380});
        // The inside point comes first, so that the second move is a departure from the row. Each
        // position is set as the simulated pointer location and also sent as an event in window
        // coordinates, so both sources agree.
        for (Point p : {inside, outside}) {
            UIEvent::simulateMouseLocation(p);
            window->sendEvent(UIEvent::mouse(UIEventType::mouseMoved, window->convertPointFromScreen(p)));
        }
    }

    FakeWindowSystem windows;
};

TEST_F(LegacyFocusTest, LeavingTheBarGivesTheFocusBackOnlyWhereItCan) {
    struct Case {
        const char* name;
        // Three states: true and false are stored, while nullopt removes the key, which tests the
        // setting's default.
        std::optional<bool> switching;  // "automaticFocusSwitching"; none: absent
        void (*setUp)(FakeWindowSystem&);
        bool requested;
        // Null skips the log check; it does not assert that nothing was logged.
        const char* logged;
    };
    const Case cases[] = {
        {"on, the window is there", true, [](FakeWindowSystem&) {}, true, "Fokus zurück an Fenster 0x2a00007"},
        {"off", false, [](FakeWindowSystem&) {}, false, nullptr},
        {"absent", std::nullopt, [](FakeWindowSystem&) {}, false, nullptr},
        {"the window has gone", true, [](FakeWindowSystem& s) { s.viewable = false; }, false, "nicht mehr da"},
        {"the window is ours", true, [](FakeWindowSystem& s) { s.ours = true; }, false, "gehört diesem Programm"},
        {"no window manager", true, [](FakeWindowSystem& s) { s.windowManager = false; }, false,
         "kein Fenstermanager"},
        {"no window known", true, [](FakeWindowSystem& s) { s.lastForeign.reset(); }, false, nullptr},
    };
    show();
    ASSERT_TRUE(menuBar.window->isKeyWindow());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning in place clears the earlier requests and keeps the backend's reference valid.
        windows = FakeWindowSystem{};
        c.setUp(windows);
        if (c.switching) defaults().setBool(LegacyFocus::kAutomaticFocusSwitchingKey, *c.switching);
        else defaults().removeObjectForKey(LegacyFocus::kAutomaticFocusSwitchingKey);
        // A new capture for each case keeps an earlier case's message from satisfying this one.
        platform::LogCapture log;
        leaveTheBar();
        EXPECT_EQ(windows.requests.size(), c.requested ? 1u : 0u);
        // EXPECT does not stop the test, so this guards front() only by the expectation; an empty
        // list here has already failed above.
        if (c.requested) {
            EXPECT_EQ(windows.requests.front(), 0x2a00007u);
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        }
    }
}

// A popover closing gives the focus back unless the pointer is in the bar's window shrunk by
// 165 points at its top and at its bottom.
TEST_F(LegacyFocusTest, APopoverClosingGivesTheFocusBackOutsideTheBarsMiddleBand) {
    defaults().setBool(LegacyFocus::kAutomaticFocusSwitchingKey, true);
    auto& b = show();
    const Rect f = menuBar.window->frame();
    // Twice 165 is 330, so a lower window would have no middle band. At a height of 400 the band
    // would be 70 points high, from minY + 165 to minY + 235.
    ASSERT_GT(f.size.height, 330);
    struct Case {
        const char* name;
        Point at;
        bool requested;
    };
    const Case cases[] = {
        {"the middle", {f.midX(), f.midY()}, false},
        {"just inside the band's top", {f.midX(), f.maxY() - 166}, false},
        {"within 165 of the top", {f.midX(), f.maxY() - 100}, true},
        {"within 165 of the bottom", {f.midX(), f.minY() + 100}, true},
        {"beside the window", {f.maxX() + 20, f.midY()}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows = FakeWindowSystem{};
        UIEvent::simulateMouseLocation(c.at);
        b.returnFocusIfPointerOutside();
        EXPECT_EQ(windows.requests.size(), c.requested ? 1u : 0u);
    }
}

// The requests are not cleared between the two departures, so the final count of one shows that
// the first added nothing and the second added exactly one.
TEST_F(LegacyFocusTest, AnOpenPlateKeepsTheFocusUntilItCloses) {
    defaults().setBool(LegacyFocus::kAutomaticFocusSwitchingKey, true);
    show();
    menuBar.container->containerView().slidersViewShown = true;
    leaveTheBar();
    EXPECT_TRUE(windows.requests.empty());
    menuBar.container->containerView().slidersViewShown = false;
    leaveTheBar();
    EXPECT_EQ(windows.requests.size(), 1u);
}

}  // namespace
}  // namespace nw
