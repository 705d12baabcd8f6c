// Without a compositing manager, with the guides over the screen (power on, frame and grid): every
// window and alert the program opens, opened and closed again, leaves the screen to the other
// programs as it found it. Another program's window still shows its own pixels afterwards, and a
// program started afterwards shows. (The update check's alert, which lowers the program's raised
// windows and raises them again, once left every other program's window black for good: the
// guides' window, raised within the desktop's backdrop, covered it uncut.) "Show Log" and the preset
// export's and import's alerts come through the same alert and launcher paths as the website's and
// the document's alerts here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

namespace fs = std::filesystem;

// From the windows' top left: the panel's gear; the preferences' tabs and the controls of their
// header and Options tab; the older bar's buttons.
constexpr QPoint kGear(175, 22), kOptionsTab(92, 24), kWebsite(377, 73), kCheckForUpdates(392, 102),
    kIndicatorWell(435, 344), kOlderBarDial(65, 192), kOlderPrefsClose(17, 14), kSmoothingRow(60, 142),
    kTornOffClose(11, 9);
struct BarButton {
    const char* name;
    QPoint at;
};
constexpr BarButton kBarPopovers[] = {
    {"pressure popover", {568, 192}}, {"rulers popover", {613, 192}}, {"presets popover", {703, 192}}};

class OtherProgramsAfterOurWindows : public DesktopTest {
protected:
    // The other program's window at the screen's bottom right, beside the panel; the programs
    // started after each window at the top right.
    static constexpr QRect kOtherPlace{860, 520, 380, 240}, kLaterPlace{900, 60, 300, 160};

    void SetUp() override {
        startDesktop({.compositor = false});
        if (IsSkipped() || HasFatalFailure()) return;
        // The desktop's launcher fails, as it does where no browser or file manager is installed:
        // the program says so in an alert.
        const fs::path bin = session().folder() / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 380);
            d.setBool("legacyMenuBar", true);
            d.setBool("powerEnabled", true);
            d.setBool("frameEnabled", true);
            d.setBool("gridEnabled", true);
            d.setDouble("gridOpacity", 1.0);
        });
        options.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
        auto& nw = startNibwise(options);
        other_ = &startOtherProgram("Terminal", qRgb(0xee, 0xee, 0xdd), kOtherPlace);
        ASSERT_TRUE(other_->started());
        panel_ = nw.waitForWindowOfClass("V4PanelWindow");
        bar_ = nw.waitForWindowOfClass("MenuContainerWindow");
        ASSERT_TRUE(panel_ && bar_ && nw.waitForWindowOfClass("OverlayGuidesWindow")) << nw.log();
        const QImage shown = waitForScreen([&](const QImage& s) { return otherShows(s); }, 15s, "start");
        ASSERT_TRUE(otherShows(shown)) << "the other program's window does not show at the start";
    }

    // The part of `window` that no window of ours covers now (the largest piece beside each).
    QRect uncovered(QRect part) {
        for (const auto& w : nibwise().windows()) {
            if (!w.viewable || w.geometry.size() == x().screenSize()) continue;
            const QRect r = w.geometry.adjusted(-30, -40, 30, 30);  // with a frame and a shadow
            if (!part.intersects(r)) continue;
            const QRect pieces[] = {QRect(part.left(), part.top(), r.left() - part.left(), part.height()),
                                    QRect(r.right() + 1, part.top(), part.right() - r.right(), part.height()),
                                    QRect(part.left(), part.top(), part.width(), r.top() - part.top()),
                                    QRect(part.left(), r.bottom() + 1, part.width(), part.bottom() - r.bottom())};
            QRect best;
            for (const QRect& p : pieces)
                if (p.isValid() && p.width() * p.height() > best.width() * best.height()) best = p;
            part = best;
        }
        return part;
    }

    // A window of another program shows its colour there (the guides' lines cross it), nothing
    // black.
    static bool shows(const QImage& shot, const QRect& region, QRgb colour) {
        return region.width() * region.height() >= 400 && image::share(shot, region, colour) > 0.6 &&
               image::blackShare(shot, region) < 0.02;
    }
    bool otherShows(const QImage& shot) {
        return shows(shot, uncovered(x().geometry(other_->window()).adjusted(4, 4, -4, -4)), other_->colour());
    }

    // Dismisses an alert with its default button.
    bool dismiss(const XWindowInfo& alert) {
        x().waitUntil([&] {
            if (x().activeWindow() == alert.id) return true;
            x().activate(alert.id);
            return x().waitUntil([&] { return x().activeWindow() == alert.id; }, 1s);
        }, 5s);
        x().pressKeys("Return");
        return x().waitUntil([&] { return !x().isViewable(alert.id); }, 5s);
    }

    // A window of the program's toolkit that no class of the program names (an alert, a dialog).
    std::optional<XWindowInfo> waitForAlert() {
        return nibwise().waitForWindow([&](const XWindowInfo& w) {
            return w.role.empty() && !w.overrideRedirect && w.geometry.width() > 100 && w.geometry.size() != x().screenSize();
        }, 15s);
    }

    std::optional<XWindowInfo> openPreferences() {
        x().click(panel_->geometry.topLeft() + kGear);
        auto prefs = nibwise().waitForWindowOfClass("V4PrefsWindow");
        if (prefs)
            waitForScreen([&](const QImage& s) { return image::spread(s, prefs->geometry.adjusted(0, 30, 0, 0)) > 60; });
        return prefs;
    }
    bool closePreferences(const XWindowInfo& prefs) {
        for (int attempt = 0; attempt < 2 && x().isViewable(prefs.id); ++attempt) {
            x().waitUntil([&] {
                if (x().activeWindow() == prefs.id) return true;
                x().activate(prefs.id);
                return x().waitUntil([&] { return x().activeWindow() == prefs.id; }, 1s);
            }, 5s);
            x().roundTripWith(prefs.id);
            x().pressKeys("ctrl+w");
            x().waitUntil([&] { return !x().isViewable(prefs.id); }, 5s);
        }
        return !x().isViewable(prefs.id);
    }
    // The preferences opened, `control` clicked (on `tab` first, when given), the alert that
    // comes dismissed, the preferences closed.
    void alertFromPreferences(std::optional<QPoint> tab, QPoint control) {
        const auto prefs = openPreferences();
        ASSERT_TRUE(prefs) << "the gear did not open the preferences";
        if (tab) {
            x().click(prefs->geometry.topLeft() + *tab);
            waitUntilIdle();
        }
        x().click(prefs->geometry.topLeft() + control);
        const auto alert = waitForAlert();
        ASSERT_TRUE(alert) << nibwise().log();
        waitForScreen([&](const QImage& s) { return image::spread(s, alert->geometry) > 60; }, 10s);
        ASSERT_TRUE(dismiss(*alert)) << "the alert did not close";
        ASSERT_TRUE(closePreferences(*prefs)) << "the preferences did not close";
    }

    // After a window of the program opened and closed: the other program's window shows itself, and
    // so does a program started now.
    void expectOtherProgramsShown(const std::string& row) {
        waitUntilIdle(Idle::programAndServer);
        const QImage after = waitForScreen([&](const QImage& s) { return otherShows(s); }, 10s, row + "-after");
        EXPECT_TRUE(otherShows(after)) << row << ": the other program's window does not show itself";
        auto& later = startOtherProgram("Later " + row, qRgb(0x99, 0x33, 0x33 + 8 * ++started_), kLaterPlace);
        ASSERT_TRUE(later.started()) << row;
        const auto laterShows = [&](const QImage& s) {
            return shows(s, uncovered(x().geometry(later.window()).adjusted(4, 4, -4, -4)), later.colour());
        };
        EXPECT_TRUE(laterShows(waitForScreen(laterShows, 10s, row + "-later")))
            << row << ": a program started afterwards does not show";
        // Out of the next row's way.
        x().minimise(later.window());
        x().waitUntil([&] { return !x().isViewable(later.window()); }, 5s);
    }

    OtherProgram* other_ = nullptr;
    std::optional<XWindowInfo> panel_, bar_;
    int started_ = 0;
};

TEST_F(OtherProgramsAfterOurWindows, ShowAfterEachWindowAndAlertOfTheProgramOpensAndCloses) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto& nw = nibwise();
    const struct Row {
        std::string name;
        std::function<void()> openAndClose;
    } rows[] = {
        {"preferences",
         [&] {
             const auto prefs = openPreferences();
             ASSERT_TRUE(prefs);
             ASSERT_TRUE(closePreferences(*prefs));
         }},
        {"update alert", [&] { alertFromPreferences(std::nullopt, kCheckForUpdates); }},
        {"website alert", [&] { alertFromPreferences(std::nullopt, kWebsite); }},
        {"colour panel",
         [&] {
             const auto prefs = openPreferences();
             ASSERT_TRUE(prefs);
             x().click(prefs->geometry.topLeft() + kOptionsTab);
             waitUntilIdle();
             x().click(prefs->geometry.topLeft() + kIndicatorWell);
             const auto colours =
                 nw.waitForWindow([](const XWindowInfo& w) { return w.title == "Colors" && w.viewable; }, 10s);
             ASSERT_TRUE(colours) << "the colour well opened no colour panel";
             x().waitUntil([&] { return x().activeWindow() == colours->id; }, 5s);
             x().pressKeys("Escape");
             ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(colours->id); }, 5s));
             ASSERT_TRUE(closePreferences(*prefs));
         }},
        {"document alert",
         [&] {
             Environment env = session().environment();
             env["QT_QPA_PLATFORM"] = "xcb";
             ChildProcess again({{NW_NIBWISE_PROGRAM, "/proc/self/mem"}, env,
                                 (session().folder() / "second-start.log").string()});
             again.waitForExit(10s);
             const auto alert = waitForAlert();
             ASSERT_TRUE(alert) << nw.log();
             ASSERT_TRUE(dismiss(*alert));
         }},
        {"older preferences",
         [&] {
             x().click(bar_->geometry.topLeft() + kOlderBarDial);
             const auto older = nw.waitForWindowOfClass("MenuPreferencesWindow");
             ASSERT_TRUE(older);
             waitForScreen([&](const QImage& s) { return image::spread(s, older->geometry.adjusted(20, 40, -20, -20)) > 60; });
             x().click(older->geometry.topLeft() + kOlderPrefsClose);
             ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(older->id); }, 5s));
         }},
        {"tear-off",
         [&] {
             x().click(bar_->geometry.topLeft() + kBarPopovers[2].at);
             const auto popover = nw.waitForWindowOfClass("PopoverWindow");
             ASSERT_TRUE(popover);
             const QPoint from = popover->geometry.topLeft() + QPoint(popover->geometry.width() / 2, 12);
             x().movePointer(from);
             x().pressButton();
             std::optional<XWindowInfo> torn;
             for (int step = 1; step <= 30 && !torn; ++step) {
                 x().movePointer(from + QPoint(-300, 200) * step / 30);
                 torn = nw.waitForWindowOfClass("MenuDetachableWindow", 500ms);
             }
             x().releaseButton();
             ASSERT_TRUE(torn) << "the presets popover did not tear off";
             const QRect place = x().settledGeometry(torn->id);
             waitUntilIdle();
             x().click(place.topLeft() + kTornOffClose);
             ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(torn->id); }, 5s)) << "the torn-off window stayed";
         }},
        {"detached section",
         [&] {
             x().click(panel_->geometry.topLeft() + kSmoothingRow, 3);
             const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
             ASSERT_TRUE(menu) << "no context menu on the smoothing row";
             ASSERT_TRUE(chooseMenuItem(*menu)) << "the menu's first item never showed chosen";
             const auto detached = nw.waitForWindowOfClass("DetachableSectionWindow");
             ASSERT_TRUE(detached) << nw.log();
             // Given back through the same menu of the panel's row ("Attach", its first item).
             x().click(panel_->geometry.topLeft() + kSmoothingRow, 3);
             const auto again = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
             ASSERT_TRUE(again);
             ASSERT_TRUE(chooseMenuItem(*again));
             ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(detached->id); }, 5s)) << "the section stayed detached";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.openAndClose();
        if (HasFatalFailure()) return;
        expectOtherProgramsShown(row.name);
    }
    for (const BarButton& b : kBarPopovers) {
        SCOPED_TRACE(b.name);
        x().click(bar_->geometry.topLeft() + b.at);
        const auto popover = nw.waitForWindowOfClass("PopoverWindow");
        ASSERT_TRUE(popover) << b.name;
        waitUntilIdle();
        x().click(bar_->geometry.topLeft() + b.at);  // its button closes it
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(popover->id); }, 5s)) << b.name;
        expectOtherProgramsShown(b.name);
    }
    EXPECT_TRUE(nw.running()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
