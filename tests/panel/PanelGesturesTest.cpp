// Long press, tap and the algorithm tile's gesture on the manual clock; the pop-up menus that a
// long press opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/controls/AlgorithmToggleGesture.h"
#include "panel/controls/LongPress.h"
#include "panel/controls/PopupMenu.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/ui/Menu.h"
#include "support/ManualTime.h"

namespace nw {
namespace {

using platform::Point;

// Scheduling again replaces the waiting callback and starts the 0.45 s anew. The second schedule
// comes at 0.2 s, so the first callback would have been due during the 0.44 s step; `first`
// staying 0 shows it was dropped, not merely delayed.
TEST(LongPressTimer, FiresAfter045SecondsAndOnlyTheLastSchedule) {
    test::ManualTime time;
    LongPressTimer timer;
    int first = 0, second = 0;
    timer.schedule([&] { ++first; });
    time.advance(0.2);
    timer.schedule([&] { ++second; });
    time.advance(0.44);
    EXPECT_EQ(second, 0);
    time.advance(0.01);
    // The second wait now totals 0.44 + 0.01 = 0.45 s, so reaching the limit exactly is enough to
    // fire. A timer that has fired is no longer pending.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(timer.isPending());
}

TEST(LongPressTimer, DestroyedTimerNeverFires) {
    test::ManualTime time;
    // The counter lives outside the inner block, so it can still be read after the timer is gone.
    // Destroying the timer has to cancel its callback, which captures by reference.
    int fired = 0;
    {
        auto timer = std::make_unique<LongPressTimer>();
        timer->schedule([&] { ++fired; });
    }
    time.advance(1);
    EXPECT_EQ(fired, 0);
}

struct TapCounts {
    int taps = 0, holds = 0;
};

TEST(TapAndLongPress, TapHoldAndSlop) {
    struct Step {
        enum Kind { change, wait, end } kind;
        double value;  // distance moved right (change, end) or seconds (wait)
    };
    // The hold and the tap are judged separately. A move to 9 pt cancels the hold for good, but
    // the tap depends on where the release lands: ending at 8 pt still counts, ending at 9 pt does
    // not. Once the hold has fired at 0.45 s, the release gives no tap even at distance 0.
    struct Case {
        const char* name;
        bool withLongPress;
        std::vector<Step> steps;
        int taps, holds;
    } cases[] = {
        {"quick click", true, {{Step::change, 0}, {Step::wait, 0.3}, {Step::end, 2}}, 1, 0},
        {"hold still", true, {{Step::change, 0}, {Step::wait, 0.45}, {Step::end, 0}}, 0, 1},
        {"moved beyond 8 pt cancels the hold", true,
         {{Step::change, 0}, {Step::change, 9}, {Step::wait, 1}, {Step::end, 9}}, 0, 0},
        {"back within 8 pt still taps", true,
         {{Step::change, 0}, {Step::change, 9}, {Step::wait, 1}, {Step::end, 8}}, 1, 0},
        {"no long press: a long hold taps", false, {{Step::change, 0}, {Step::wait, 5}, {Step::end, 0}}, 1, 0},
    };
    for (const auto& c : cases) {
        // A new clock for each case, declared before the gesture so that it is destroyed after it.
        test::ManualTime time;
        TapCounts n;
        // The explicit std::function gives both branches a common type; a capturing lambda and
        // nullptr have none. An empty callback means no hold can take the release, so even 5 s
        // ends as a tap.
        TapAndLongPress g([&] { ++n.taps; }, c.withLongPress ? std::function<void()>([&] { ++n.holds; }) : nullptr);
        for (const auto& s : c.steps) {
            if (s.kind == Step::change) g.changed({s.value, 0});
            if (s.kind == Step::wait) time.advance(s.value);
            if (s.kind == Step::end) g.ended({s.value, 0});
        }
        EXPECT_EQ(n.taps, c.taps) << c.name;
        EXPECT_EQ(n.holds, c.holds) << c.name;
    }
}

TEST(TapAndLongPress, AMoveAfterTheHoldStartsANewCycle) {
    test::ManualTime time;
    TapCounts n;
    TapAndLongPress g([&] { ++n.taps; }, [&] { ++n.holds; });
    g.changed({0, 0});
    time.advance(0.45);
    EXPECT_TRUE(g.didFire());
    // After a hold has fired, a further change without a release counts as a new press: even 1 pt
    // clears didFire() and starts another 0.45 s wait, which is why two holds are counted.
    g.changed({1, 0});
    EXPECT_FALSE(g.didFire());
    time.advance(0.45);
    EXPECT_EQ(n.holds, 2);
}

// The state the gesture reads and writes through its bindings. The lambdas capture `this`, so a
// Slot must stay in place and outlive the gesture built from it.
struct Slot {
    bool active = false;
    double strength = 0.3;
    int chooserOpened = 0;
    AlgorithmToggleGesture::Bindings bindings(bool withChooser) {
        AlgorithmToggleGesture::Bindings b{[this] { return active; }, [this](bool v) { active = v; },
                                           [this] { return strength; }, [this](double v) { strength = v; }, {}};
        // Without a chooser onLongPress stays empty, and a long hold then toggles on release like
        // a click.
        if (withChooser) b.onLongPress = [this] { ++chooserOpened; };
        return b;
    }
};

TEST(AlgorithmToggleGesture, ClickDragAndHold) {
    // A drag changes the strength by 0.01 per point, measured from the press and not summed over
    // the moves: {20, 50} gives 0.3 + 0.5 = 0.8, where summing would give 1.0. 300 pt left would
    // reach -2.7 and is held at 0. Vertical movement counts towards starting a drag but not
    // towards the strength, and a drag neither toggles nor opens the chooser, however long it is
    // held.
    struct Case {
        const char* name;
        bool withChooser;
        std::vector<Point> moves;  // after the press at (0, 0)
        double waitBeforeRelease;
        bool active;
        double strength;
        int chooser;
    } cases[] = {
        {"click toggles", true, {}, 0.2, true, 0.3, 0},
        {"2 pt is still a click", true, {{2, 0}}, 0.1, true, 0.3, 0},
        {"hold opens the chooser, release toggles nothing", true, {}, 0.45, false, 0.3, 1},
        {"long hold without chooser toggles", false, {}, 3, true, 0.3, 0},
        {"50 pt right raises the strength by 0.5", true, {{20, 0}, {50, 0}}, 1, false, 0.8, 0},
        {"300 pt left stops at 0", true, {{-300, 0}}, 0, false, 0, 0},
        {"4 pt down drags without changing", true, {{0, 4}}, 1, false, 0.3, 0},
    };
    for (const auto& c : cases) {
        test::ManualTime time;
        Slot slot;
        AlgorithmToggleGesture g(slot.bindings(c.withChooser));
        g.changed({0, 0});
        for (auto m : c.moves) g.changed(m);
        time.advance(c.waitBeforeRelease);
        // The release repeats the last position, so it adds no movement of its own.
        g.ended(c.moves.empty() ? Point{0, 0} : c.moves.back());
        EXPECT_EQ(slot.active, c.active) << c.name;
        EXPECT_NEAR(slot.strength, c.strength, 1e-12) << c.name;
        EXPECT_EQ(slot.chooserOpened, c.chooser) << c.name;
    }
}

// A menu shows only when it offers something to choose; headers title it and are never chosen;
// a check mark stands where the entry says; the chosen entry's action runs once.
TEST(PopupMenu, ShowsOnlyWithAnItemAndRunsTheChosenActionOnce) {
    test::ensureQtApplication();
    using platform::Menu;
    struct Shown {
        std::string title;
        bool separator, enabled, checked;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    int menus = 0;
    std::optional<int> choice;
    // Stands in for the user: it records what the menu shows and answers with an entry's index, or
    // nullopt for closing the menu without a choice.
    Menu::setTestResponder([&](const Menu& menu) {
        ++menus;
        shown.clear();
        for (const auto& item : menu.items())
            shown.push_back({item->title(), item->isSeparator(), menu.isItemEnabled(*item),
                             item->state() == platform::ControlState::on});
        return choice;
    });
    // With no entries, or only a header and a separator, the call returns false and the responder
    // is never asked, so `menus` stays 0.
    EXPECT_FALSE(showPopupMenu({}));
    EXPECT_FALSE(showPopupMenu({PopupMenuEntry::header("Source"), PopupMenuEntry::separator()}));
    EXPECT_EQ(menus, 0);

    int tracer = 0, blender = 0;
    const std::vector<PopupMenuEntry> entries{PopupMenuEntry::header("Algorithm"),
                                              PopupMenuEntry::item("Tracer", true, [&] { ++tracer; }),
                                              PopupMenuEntry::separator(),
                                              PopupMenuEntry::item("Blender", false, [&] { ++blender; })};
    // The index counts every entry, headers and separators included: Tracer is 1 and Blender 3.
    // Answering 0, the header, runs nothing.
    const struct {
        std::optional<int> choice;
        int tracer, blender;
    } cases[] = {{std::nullopt, 0, 0}, {0, 0, 0}, {1, 1, 0}, {3, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.value_or(-1));
        tracer = blender = 0;
        // The responder reads `choice` by reference while the menu is shown, so it has to be set
        // before the call. The result is true even for nullopt: it tells that a menu was shown,
        // not that something was chosen.
        choice = c.choice;
        EXPECT_TRUE(showPopupMenu(entries));
        EXPECT_EQ(shown, (std::vector<Shown>{{"Algorithm", false, false, false},
                                             {"Tracer", false, true, true},
                                             {"", true, false, false},
                                             {"Blender", false, true, false}}));
        EXPECT_EQ(tracer, c.tracer);
        EXPECT_EQ(blender, c.blender);
    }
    // The responder refers to this test's local variables and must be removed before they go out
    // of scope.
    Menu::setTestResponder({});
}

}  // namespace
}  // namespace nw
