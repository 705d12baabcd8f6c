// A preset row dragged out of the panel into another application, through the X drag-and-drop
// protocol: the application receives the row's JSON text.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "e2e/support/DesktopTest.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

// Where the first preset row lies in the panel with only the preset section expanded, in pixels
// from the panel window's top left.
constexpr int kPresetRowX = 80;
constexpr int kPresetRowY = 109;

class PresetDragOut : public DesktopTest {
protected:
    // The program with one preset, "Drag me", in the expanded preset section of its panel.
    std::optional<XWindowInfo> startWithOnePreset(const platform::Uuid& id) {
        NibwiseOptions options;
        options.defaults = [id](platform::UserDefaults& d) {
            writePresetPanel(d);
            SettingsStore settings(&d);
            PresetManager presets(&d);
            presets.saveEntries({PresetListEntry::preset(
                PresetDataSnapshot{id, "Drag me", PresetSnapshot::capturePresetSnapshot(settings)})});
        };
        auto& nw = startNibwise(options);
        auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        EXPECT_TRUE(panel) << nw.log();
        return panel;
    }
};

TEST_F(PresetDragOut, ARowDraggedIntoAnotherApplicationArrivesAsItsJsonText) {
    startDesktop();
    const platform::Uuid id = platform::Uuid::random();
    const auto panel = startWithOnePreset(id);
    ASSERT_TRUE(panel);
    auto& nw = nibwise();
    auto& target = startOtherProgram("Drop target", qRgb(0x33, 0x66, 0xCC), QRect(600, 300, 320, 240));
    ASSERT_TRUE(target.started());
    waitForScreen([&](const QImage& s) { return image::spread(s, panel->geometry) > 60; });

    // The preset's row: the first row of the expanded preset section, under the header and the
    // section's title.
    const QPoint rowAt = panel->geometry.topLeft() + QPoint(kPresetRowX, kPresetRowY);
    const QPoint dropAt = QRect(600, 300, 320, 240).center();
    x().movePointer(rowAt);
    x().pressButton();
    // Paced like a hand: the program hands the drag to the platform once it leaves its window.
    const int steps = 60;
    for (int i = 1; i <= steps; ++i) {
        x().movePointer(rowAt + (dropAt - rowAt) * i / steps);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    for (int i = 0; i < 10; ++i) {  // a few moves over the target, as the hand settles
        x().movePointer(dropAt + QPoint(i % 2, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    x().releaseButton();
    ASSERT_TRUE(x().waitUntil([&] { return !target.droppedTexts().empty(); }, 5s)) << nw.log();

    const std::string text = target.droppedTexts().front();
    const auto json = platform::JsonValue::parse(text, nullptr, false);
    ASSERT_TRUE(json.is_object()) << text;
    EXPECT_EQ(json.size(), 3u) << text;
    EXPECT_EQ(json.value("id", ""), id.string()) << text;
    EXPECT_EQ(json.value("title", ""), "Drag me") << text;
    EXPECT_EQ(json.value("kind", ""), "preset") << text;
    // Dragging out moves nothing: the list is as it was.
    ASSERT_TRUE(nw.quit()) << nw.log();
    const auto stored = PresetManager(&nw.storedDefaults()).loadEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id(), id);
}

// Without a compositing manager a see-through window shows black where it is see-through: the
// plate that follows a row dragged within the list shows its title all the same.
TEST_F(PresetDragOut, ThePlateFollowingARowDraggedInTheListShowsItsTitleWithoutACompositor) {
    startDesktop({.compositor = false});
    const auto panel = startWithOnePreset(platform::Uuid::random());
    ASSERT_TRUE(panel);
    waitForScreen([&](const QImage& s) { return image::spread(s, panel->geometry) > 60; });
    const QPoint rowAt = panel->geometry.topLeft() + QPoint(kPresetRowX, kPresetRowY);
    x().movePointer(rowAt);
    x().pressButton();
    for (int i = 1; i <= 10; ++i) {
        x().movePointer(rowAt + QPoint(0, 3 * i));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    const auto plate = nibwise().waitForWindow([&](const XWindowInfo& w) {
        return isPopUp(w) && w.geometry.width() < 200 && w.geometry.height() < 60;
    }, 5s);
    ASSERT_TRUE(plate) << "no plate follows the dragged row";
    const QRect area = plate->geometry;
    const QImage shot = waitForStillScreen(area, 300ms, 5s, "plate");
    x().releaseButton();
    EXPECT_LT(image::blackShare(shot, area), 0.3) << "the plate is black";
    // The title's letters stand out from the plate.
    const QRgb plateColour = image::mostFrequentColour(shot, area, qRgb(0, 0, 0));
    EXPECT_GT(image::ink(shot, area, plateColour, 60), 40) << "no title on the plate";
}

}  // namespace
}  // namespace nw::e2e
