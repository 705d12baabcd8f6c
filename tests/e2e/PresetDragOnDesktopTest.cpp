// A preset row dragged out of the panel into another application, through the X drag-and-drop
// protocol: the application receives the row's JSON text.
#include <gtest/gtest.h>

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

using PresetDragOut = DesktopTest;

TEST_F(PresetDragOut, ARowDraggedIntoAnotherApplicationArrivesAsItsJsonText) {
    startDesktop();
    const platform::Uuid id = platform::Uuid::random();
    NibwiseOptions options;
    options.defaults = [id](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 40);
        d.setDouble("v4PanelPositionY", 120);
        d.setStringArray("v4ExpandedSections", {"presets"});
        SettingsStore settings(&d);
        PresetManager presets(&d);
        presets.saveEntries({PresetListEntry::preset(
            PresetDataSnapshot{id, "Drag me", PresetSnapshot::capturePresetSnapshot(settings)})});
    };
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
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

}  // namespace
}  // namespace nw::e2e
