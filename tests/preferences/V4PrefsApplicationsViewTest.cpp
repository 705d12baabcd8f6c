// The Applications tab as a user meets it: adding and removing listed applications saves the
// list, the mode picker saves the mode, and the filter then suspends and resumes the pen when the
// frontmost application changes.
#include "preferences/V4PrefsApplicationsView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/SegmentedControl.h"
#include "preferences/support/PrefsFixture.h"
#include "support/NamesSetApart.h"

namespace nw {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

// Installed applications: desktop entries in a private XDG data folder.
struct InstalledApplications {
    InstalledApplications() {
        folder = fs::temp_directory_path() / ("nw-apps-" + std::to_string(::getpid()));
        fs::create_directories(folder / "applications");
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (folder / "none").c_str(), 1);
    }
    ~InstalledApplications() {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        fs::remove_all(folder);
    }
    std::string install(const std::string& id) {
        const auto path = folder / "applications" / (id + ".desktop");
        std::ofstream(path) << "[Desktop Entry]\nName=" << id << "\nExec=" << id << "\n";
        return path.string();
    }
    fs::path folder;
};

class V4PrefsApplicationsViewTest : public test::PrefsFixture {
protected:
    V4PrefsApplicationsView& open() {
        make();
        selectTab(V4PrefsView::applications);
        return tab<V4PrefsApplicationsView>();
    }
    // The list as a fresh start loads it; none while the key was never written.
    std::optional<Ids> stored() { return defaults().stringArrayForKey("appChooserBundleIDs"); }

    InstalledApplications apps;
};

TEST_F(V4PrefsApplicationsViewTest, AddingTheProgramOrADuplicateSavesNothingAndRemovalTakesEveryOccurrence) {
    auto& tab = open();
    ASSERT_EQ(tab.rows().size(), 1u) << "the default list shows Finder";
    EXPECT_EQ(tab.modePicker().selectedSegment(), 0);

    const struct {
        const char* name;
        std::string id;
        std::optional<Ids> storedAfter;
    } adds[] = {
        {"the program itself", kOwnBundleID, std::nullopt},
        {"already listed", "com.apple.finder", std::nullopt},
        {"a new one", "org.example.Paint", Ids{"com.apple.finder", "org.example.Paint"}},
        {"case counts", "org.example.paint", Ids{"com.apple.finder", "org.example.Paint", "org.example.paint"}},
    };
    for (const auto& a : adds) {
        tab.addApplication(a.id);
        EXPECT_EQ(stored(), a.storedAfter) << a.name;
    }

    settings().setAppChooserBundleIDs({"org.example.Paint", "com.apple.finder", "org.example.Paint"});
    settle();
    ASSERT_EQ(tab.rows().size(), 3u);
    test::performClick(tab.removeButton(0));  // the user removes the first row
    settle();
    EXPECT_EQ(settings().appChooserBundleIDs(), (Ids{"com.apple.finder"}));
    EXPECT_EQ(stored(), (Ids{"com.apple.finder"}));
    EXPECT_EQ(tab.rows().size(), 1u);

    test::performClick(tab.removeButton(0));
    settle();
    EXPECT_EQ(stored(), Ids{}) << "an empty list is stored as empty";
    settings().loadPersistedSettings();
    EXPECT_TRUE(settings().appChooserBundleIDs().empty()) << "and stays empty after a restart";
    screenshot("prefs-applications-empty");
}

TEST_F(V4PrefsApplicationsViewTest, TheFilterSuspendsAndResumesThePenWhenTheFrontmostApplicationChanges) {
    auto& tab = open();
    settings().setPowerEnabled(true);
    tab.addApplication("org.example.Paint");
    // The program judges the filter at every activation of another application.
    auto observer = platform::NotificationCenter::shared().addObserver(
        platform::Workspace::kDidActivateApplicationNotification, {}, nullptr,
        [](const platform::Notification& n) { updateAppSuspension(&n); });
    auto activate = [](const std::string& id) {
        platform::RunningApplication app;
        app.processIdentifier = 4242;
        app.bundleIdentifier = id;
        app.localizedName = id;
        platform::Workspace::shared().noteApplicationActivated(app);
    };

    const struct {
        const char* name;
        int modeSegment;  // chosen in the picker first
        const char* front;
        bool suspended;
    } steps[] = {
        {"exclude: a listed application", 0, "org.example.Paint", true},
        {"exclude: another one", 0, "org.example.Text", false},
        {"include: a listed application", 1, "org.example.Paint", false},
        {"include: another one", 1, "org.example.Text", true},
        {"the program itself keeps the state", 1, kOwnBundleID, true},
    };
    for (const auto& s : steps) {
        test::click(tab.modePicker(), [&] {
            const auto r = tab.modePicker().rectForSegment(s.modeSegment);
            return platform::Point{r.midX(), r.midY()};
        }());
        settle();
        EXPECT_EQ(defaults().integerForKey("appChooserMode"), s.modeSegment) << s.name << ": the mode is saved";
        activate(s.front);
        EXPECT_EQ(settings().v4AppSuspended(), s.suspended) << s.name;
    }
    EXPECT_EQ(tab.modeCaption(), "Nibwise only works in listed apps.");
}

TEST_F(V4PrefsApplicationsViewTest, TheAddMenuAndTheOpenPanelAddEachApplicationOnce) {
    const auto paint = apps.install("org.example.Paint");
    const auto text = apps.install("org.example.Text");
    auto& tab = open();

    std::vector<std::string> offered;
    platform::Menu::setTestResponder([&](const platform::Menu& menu) -> std::optional<int> {
        for (const auto& item : menu.items()) offered.push_back(item->isSeparator() ? "-" : item->title());
        return 0;  // "Choose from Applications folder..."
    });
    platform::SavePanel::setTestResponder([&](const platform::SavePanel&) {
        return std::optional<std::vector<fs::path>>({paint, "/etc/hostname", text, paint});
    });
    test::performClick(tab.addButton());
    settle();
    platform::Menu::setTestResponder({});
    platform::SavePanel::setTestResponder({});

    ASSERT_GE(offered.size(), 2u);
    EXPECT_EQ(offered[0], "Choose from Applications folder...");
    EXPECT_EQ(offered[1], "-");
    EXPECT_EQ(stored(), (Ids{"com.apple.finder", "org.example.Paint", "org.example.Text"}))
        << "bundles in the panel's order, the non-bundle skipped, the repeat passed over";
    ASSERT_EQ(tab.rows().size(), 3u);
    EXPECT_EQ(V4PrefsApplicationsView::displayName("org.example.Paint"), "org.example.Paint");
    EXPECT_EQ(V4PrefsApplicationsView::displayName("com.example.Missing"), "com.example.Missing");
    screenshot("prefs-applications-list");
}

// The add menu offers the applications with a window that are not listed, not the program itself,
// by name in plain character order (capitals first), equal names in the order the desktop gave.
TEST_F(V4PrefsApplicationsViewTest, TheAddMenuOffersUnlistedApplicationsByName) {
    auto app = [](const char* id, const char* name) {
        platform::RunningApplication a;
        a.bundleIdentifier = id;
        a.localizedName = name;
        return a;
    };
    platform::Workspace::shared().setWindowApplicationsProvider([&] {
        return std::vector<platform::RunningApplication>{
            app("org.example.sketch", "sketch"), app("org.example.Zed", "Zed"), app("com.apple.finder", "Files"),
            app(platform::Bundle::main().identifier.c_str(), "Nibwise"), app("org.example.Paint2", "Paint"),
            app("org.example.Paint1", "Paint")};
    });
    auto& tab = open();
    auto offered = [&] {
        std::vector<std::string> ids;
        for (const auto& a : tab.runningApplicationChoices()) ids.push_back(*a.bundleIdentifier);
        return ids;
    };
    EXPECT_EQ(offered(), (Ids{"org.example.Paint2", "org.example.Paint1", "org.example.Zed", "org.example.sketch"}));
    tab.removeApplication("com.apple.finder");
    EXPECT_EQ(offered(), (Ids{"com.apple.finder", "org.example.Paint2", "org.example.Paint1", "org.example.Zed",
                             "org.example.sketch"}))
        << "once removed, a listed application is offered again";
    tab.addApplication("org.example.Zed");
    EXPECT_EQ(offered(), (Ids{"com.apple.finder", "org.example.Paint2", "org.example.Paint1", "org.example.sketch"}));
    platform::Workspace::shared().setWindowApplicationsProvider({});
}

// The "+" menu shows each application's name set apart (a right-to-left override in one turns its
// own letters only) and its command as it is; the names it chooses by stay as the desktop gave them.
TEST_F(V4PrefsApplicationsViewTest, TheAddMenuShowsEachApplicationsNameSetApart) {
    const std::string turned = "Paint \u202Eabc";
    platform::Workspace::shared().setWindowApplicationsProvider([&] {
        platform::RunningApplication paint, zed;
        paint.bundleIdentifier = "org.example.Paint";
        paint.localizedName = turned;
        zed.bundleIdentifier = "org.example.Zed";
        zed.localizedName = "Zed";
        return std::vector<platform::RunningApplication>{paint, zed};
    });
    auto& tab = open();
    std::vector<std::pair<std::string, QString>> offered;
    platform::Menu::setTestResponder([&](const platform::Menu& menu) -> std::optional<int> {
        for (const auto& item : menu.items())
            if (!item->isSeparator()) offered.emplace_back(item->title(), item->shownTitle());
        return std::nullopt;
    });
    test::performClick(tab.addButton());
    settle();
    platform::Menu::setTestResponder({});
    platform::Workspace::shared().setWindowApplicationsProvider({});

    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].second, "Choose from Applications folder...");
    EXPECT_EQ(offered[1].first, turned);
    EXPECT_TRUE(test::nameSetApart(offered[1].second, QString::fromStdString(turned)));
    EXPECT_EQ(offered[2].first, "Zed");
    EXPECT_TRUE(test::nameSetApart(offered[2].second, QStringLiteral("Zed")));
}

// An entry's name with escaped tabs and line feeds ("\\t", "\\n" in Name=) is shown on one line in
// the list's row (the "+" menu's titles are kept to one line by the menu itself).
TEST_F(V4PrefsApplicationsViewTest, ANameWithTabsAndLineFeedsShowsOnOneLine) {
    std::ofstream(apps.folder / "applications" / "org.example.Tabbed.desktop")
        << "[Desktop Entry]\nName=Tabbed\\tCtrl+Q\\nSecond line\nExec=tabbed\n";
    EXPECT_EQ(V4PrefsApplicationsView::displayName("org.example.Tabbed"), "Tabbed Ctrl+Q Second line");
}

}  // namespace
}  // namespace nw
