// The panel's preset import and export dialogs under a hand on the real program: the folder a
// dialog opens in after a choice that failed, and the program answering while a dialog lists the
// kernel's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "settings/SettingsStore.h"

namespace nw::e2e {
namespace {

namespace fs = std::filesystem;

// The panel with only the preset section expanded, in pixels from its window's top left: the
// toolbar below a list of `rows` rows.
QPoint exportButton(int rows) { return {167, 114 + 28 * rows}; }

class PresetTransfer : public DesktopTest {
protected:
    // Starts the program over `presets` presets with the preset section open.
    void start(int presets) {
        startDesktop();
        if (IsSkipped() || HasFatalFailure()) return;
        NibwiseOptions options;
        options.defaults = [presets](platform::UserDefaults& d) {
            writePresetPanel(d);
            SettingsStore settings(&d);
            const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
            std::vector<PresetListEntry> entries;
            for (int i = 0; i < presets; ++i)
                entries.push_back(PresetListEntry::preset({platform::Uuid::random(), "Preset " + std::to_string(i + 1), snapshot}));
            PresetManager(&d).saveEntries(entries);
        };
        panel_ = startWithPanelDrawn(options);
        ASSERT_FALSE(panel_.isEmpty());
    }
    // Clicks `button` of the panel and waits for the dialog titled `title` to take the keyboard.
    std::optional<XWindowInfo> openDialog(QPoint button, const std::string& title) {
        x().click(panel_.topLeft() + button);
        const auto dialog = nibwise().waitForWindow([&](const XWindowInfo& w) { return w.title == title; }, 10s);
        if (dialog) x().waitUntil([&] { return x().isInside(x().inputFocus(), dialog->id); }, 5s);
        return dialog;
    }
    QRect panel_;
};

// An export into /proc fails (no file can be made there) and says so. The dialog then opens at
// home again, not in /proc, where its listing read /proc/kmsg, which blocks its reader until the
// kernel logs again: the program hung. Typing /proc into the name field (its completion lists the
// folder) leaves the program answering too.
TEST_F(PresetTransfer, AFailedExportIntoProcLeavesTheProgramAnsweringAndTheNextDialogElsewhere) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    auto& nw = nibwise();
    auto dialog = openDialog(exportButton(2), "Export Presets (.nwv4)");
    ASSERT_TRUE(dialog) << "no export dialog\n" << nw.log();
    x().pressKeys("ctrl+a");
    x().typeText("/proc/");
    ASSERT_TRUE(x().roundTripWith(dialog->id, 5s)) << "the program hangs over the completion of /proc";
    x().typeText("Presets.nwv4\n");
    ASSERT_TRUE(nw.waitForLog("Export fehlgeschlagen")) << nw.log();
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.viewable && w.id != dialog->id && x().isInside(x().inputFocus(), w.id);
    }, 10s);
    ASSERT_TRUE(alert) << "no alert took the keyboard";
    screenshot("failed");
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";

    dialog = openDialog(exportButton(2), "Export Presets (.nwv4)");
    ASSERT_TRUE(dialog) << "no export dialog the second time\n" << nw.log();
    EXPECT_TRUE(x().roundTripWith(dialog->id, 5s)) << "the program hangs over the dialog's folder";
    screenshot("again");
    std::string kept;
    std::getline(std::ifstream(session().folder() / "state" / "nibwise" / "panel-folder"), kept);
    EXPECT_EQ(kept.rfind("/proc", 0), std::string::npos) << "the next start's dialogs open in " << kept;
    x().pressKeys("Escape");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(dialog->id); }, 5s)) << "the dialog stayed";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
