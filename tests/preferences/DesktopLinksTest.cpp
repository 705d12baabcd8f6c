// The buttons of the preferences that open a page, a file or a folder ask the desktop's launcher
// (a stand-in xdg-open on PATH here) for the right address; when the launcher fails or is
// missing, the user is told what could not be opened instead of the button doing nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hid/HIDDiagnosticsLog.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "preferences/V4PrefsOptionsView.h"
#include "preferences/support/PrefsFixture.h"
#include "support/NamesSetApart.h"
#include "support/StandInLauncher.h"

namespace nw {
namespace {

class DesktopLinksTest : public test::PrefsFixture {
protected:
    DesktopLinksTest() {
        platform::Alert::setTestResponder([this](const platform::Alert& alert) {
            alerts.push_back(alert.messageText() + " | " + alert.informativeText());
            // The desktop answers later, when the user may be in another program.
            EXPECT_TRUE(alert.activatesApplication()) << "shown behind the program in use";
            return platform::kAlertFirstButton;
        });
    }
    ~DesktopLinksTest() override { platform::Alert::setTestResponder({}); }

    std::vector<std::string> alerts;
    test::StandInLauncher launcher;
};

TEST_F(DesktopLinksTest, WebsiteAndShowLogAskTheLauncherForTheirAddresses) {
    make();
    test::performClick(view().websiteButton());
    ASSERT_TRUE(launcher.waitForCalls(1));
    selectTab(V4PrefsView::options);
    test::performClick(*tab<V4PrefsOptionsView>().controls().showLog);
    ASSERT_TRUE(launcher.waitForCalls(2));

    const auto calls = launcher.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "https://quorvale.com/nibwise");
    EXPECT_EQ(calls[1].rfind("file:///", 0), 0u) << calls[1];
    EXPECT_TRUE(calls[1].ends_with("/Nibwise/Logs")) << "the log's folder: " << calls[1];
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(DesktopLinksTest, AFailingOrMissingLauncherIsShownWithWhatCouldNotBeOpened) {
    make();
    const struct {
        const char* name;
        int status;  // -1: no launcher on PATH at all
        const char* reason;
    } cases[] = {
        {"no program for it", 3, "found no program"},
        {"the program failed", 4, "could not open it"},
        {"no launcher", -1, "install the package xdg-utils"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        if (c.status < 0)
            launcher.remove();
        else
            launcher.setExitStatus(c.status);
        const auto before = launcher.calls().size();
        test::performClick(view().websiteButton());
        if (c.status >= 0) {
            ASSERT_TRUE(launcher.waitForCalls(before + 1));
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("Could not open \u201C"), std::string::npos) << alerts[0];
        EXPECT_TRUE(test::nameSetApart(alerts[0], "https://quorvale.com/nibwise"));
        EXPECT_NE(alerts[0].find(c.reason), std::string::npos) << alerts[0];
    }
}

TEST_F(DesktopLinksTest, TheLogLineNamesTheFolderTheLogIsWrittenTo) {
    make();
    selectTab(V4PrefsView::options);
    const std::string caption = tab<V4PrefsOptionsView>().diagnosticsLogCaption();
    std::string folder = HIDDiagnosticsLog::directory().string();
    if (const char* home = std::getenv("HOME"); home && folder.rfind(std::string(home) + "/", 0) == 0)
        folder = "~" + folder.substr(std::string(home).size());
    EXPECT_EQ(caption, "A diagnostics log is kept in " + platform::isolatedName(folder) +
                           ". Please attach it when reporting a problem.");
    EXPECT_EQ(caption.find("Library/Logs"), std::string::npos);
}

}  // namespace
}  // namespace nw
