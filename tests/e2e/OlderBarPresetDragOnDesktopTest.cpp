// A row of the older bar's presets popover dragged by a hand: taken beyond the popover's edge and
// brought back it shows the line of its drop's place and is dropped where it is let go; a drag given up with Escape (which closes the
// popover) leaves nothing on the screen and changes nothing, and the next click on a row of the
// popover opened again drops nothing either.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

constexpr QPoint kPresetsButton(703, 192);  // on the bar's window
// In the popover over a short list: the middle of the first row's title, and the row pitch.
constexpr QPoint kFirstRow(50, 70);
constexpr int kRowPitch = 24;

using OlderBarPresetDrag = DesktopTest;

std::vector<std::string> legacyTitles(platform::UserDefaults& d) {
    std::vector<std::string> titles;
    for (const auto& p : PresetManager(&d).legacyPresets()) titles.push_back(p->title.value_or(""));
    return titles;
}

TEST_F(OlderBarPresetDrag, ARowDraggedOutAndBackShowsItsPlaceAndADragGivenUpWithEscapeLeavesNoTrace) {
    startDesktop({.compositor = false});
    if (IsSkipped()) return;
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
        SettingsStore settings(&d);
        const auto preset = PresetSnapshot::capturePresetSnapshot(settings).makeLegacyPreset();
        PresetDataList list;
        for (const char* title : {"Ink", "Wash", "Pencil"})
            list.push_back(std::make_shared<PresetData>(title, platform::Uuid::random(), preset));
        ASSERT_TRUE(PresetManager(&d).saveLegacyPresets(list));
    }));
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar) << nw.log();
    const QImage shown = waitForScreen([&](const QImage& s) { return image::spread(s, bar->geometry) > 60; });
    x().click(bar->geometry.topLeft() + kPresetsButton);
    auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; });

    const auto row = [&](int i) { return popover->geometry.topLeft() + kFirstRow + QPoint(0, i * kRowPitch); };
    // Outside the popover, on the desktop below it.
    const QPoint outside(popover->geometry.center().x(), popover->geometry.bottom() + 120);
    const auto glide = [&](QPoint from, QPoint to) {
        for (int i = 1; i <= 20; ++i) {
            x().movePointer(from + (to - from) * i / 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    };
    const auto shownPopUps = [&] {
        std::vector<std::string> seen;
        for (const auto& w : nw.windows())
            if (w.viewable && (w.role == "PopoverWindow" || (w.role == "Window" && w.geometry.height() == kRowPitch)))
                seen.push_back(w.role);
        return seen;
    };

    // "Ink" taken out of the popover and brought back onto the gap above "Pencil".
    x().movePointer(row(0));
    x().pressButton();
    glide(row(0), outside);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(nw.running()) << nw.log();
    EXPECT_TRUE(x().isViewable(popover->id)) << "the popover closed under the dragged row";
    const QPoint abovePencil = row(2) - QPoint(0, kRowPitch / 2 - 2);
    glide(outside, abovePencil);
    // The line of the drop's place shows over the rows, on the boundary above "Pencil".
    const QRect gap(popover->geometry.left() + 20, row(2).y() - kRowPitch / 2 - 3, 120, 6);
    const auto accentPixels = [&](const QImage& shot) {
        int n = 0;
        for (int y = gap.top(); y <= gap.bottom(); ++y)
            for (int x = gap.left(); x <= gap.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                n += qBlue(c) > qRed(c) + 80;
            }
        return n;
    };
    QImage held;
    EXPECT_TRUE(x().waitUntil([&] { return accentPixels(held = x().screenshot()) > 100; }, 3s))
        << "no drop line above the row the drop goes before";
    keep(held, "drop-line");
    x().releaseButton();
    const auto stored = [&] { return legacyTitles(nw.storedDefaults()); };
    const std::vector<std::string> moved{"Wash", "Ink", "Pencil"};
    EXPECT_TRUE(x().waitUntil([&] { return stored() == moved; }, 5s))
        << "the row brought back was not dropped there: " << ::testing::PrintToString(stored());

    // "Wash" dragged and given up with Escape: nothing of the drag stays on the screen.
    x().movePointer(row(0));
    x().pressButton();
    glide(row(0), row(2));
    x().pressKeys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x().releaseButton();
    EXPECT_TRUE(x().waitUntil([&] { return shownPopUps().empty(); }, 5s))
        << "still on the screen: " << ::testing::PrintToString(shownPopUps());
    ASSERT_TRUE(waitUntilIdle());
    screenshot("given-up");
    // The popover again, and a click on "Pencil": it is chosen, nothing moves.
    x().click(bar->geometry.topLeft() + kPresetsButton);
    popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open again";
    ASSERT_TRUE(waitUntilIdle());
    x().click(row(2));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(legacyTitles(nw.storedDefaults()), moved);
}

}  // namespace
}  // namespace nw::e2e
