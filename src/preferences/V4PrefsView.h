#pragma once
// The whole content of the preferences panel: the tab switch, the header (icon, name, version
// line, tag line beside the update card) and the selected tab. It measures its own height at its
// fixed width of 640 points and posts "v4PrefsContentSizeDidChange" whenever the height changes,
// so that the panel fits it. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"
#include "platform/ui/Declarative.h"
#include "platform/ui/ScrollView.h"

namespace nw {

class AppCoordinator;
class SettingsStore;
namespace platform {
class Button;
class SegmentedControl;
class Shortcuts;
class StackView;
}  // namespace platform
namespace prefs {
class Text;
}

// What the preferences reach of the program: the shared objects in the program, tests' own.
struct PrefsEnvironment {
    SettingsStore& settings;
    AppCoordinator& coordinator;
    platform::Shortcuts& shortcuts;
    platform::UserDefaults& defaults;

    static PrefsEnvironment shared();
};

// The version line from the bundle's values; "?" stands in for a missing one.
std::string prefsVersionLine(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build);

class V4PrefsView final : public platform::View {
public:
    static constexpr double kWidth = 640;  // pt
    enum Tab { options = 0, applications = 1, shortcuts = 2, guide = 3 };

    explicit V4PrefsView(const PrefsEnvironment& environment);
    ~V4PrefsView() override;
    bool isFlipped() const override { return true; }

    int selectedTab() const { return selectedTab_; }
    // Any value outside 0 to 2 shows the Guide tab.
    void setSelectedTab(int tab);
    // The view of the tab shown now.
    platform::View* tabView() const { return tab_.get(); }
    platform::SegmentedControl& tabSwitch() const { return *tabSwitch_; }
    platform::ScrollView& scrollView() const { return *scroll_; }
    platform::Button& websiteButton() const { return *website_; }
    platform::Button& checkForUpdatesButton() const { return *checkNow_; }
    platform::Button& autoCheckBox() const { return *autoCheck_; }
    platform::Button& betaBox() const { return *beta_; }
    // The note beside the update boxes on where this build's updates come from.
    const prefs::Text& updateSourceNote() const { return *updateSource_; }
    std::string versionLine() const;

    // The content's height at the fixed width (points).
    double measuredHeight() const;
    // Posts the height now and whenever it changes from then on (the window controller starts it
    // once it observes the notification).
    void startReportingHeight();
    void layout() override;

private:
    void buildHeader();
    void showTab();
    void refreshUpdateBoxes();
    void scheduleHeightReport();
    void reportHeight();

    PrefsEnvironment env_;
    int selectedTab_ = options;
    std::shared_ptr<platform::StackView> stack_;
    // Holds the stack: a window capped at the screen's height (a 768 px screen) scrolls to
    // every control of a taller tab.
    std::shared_ptr<platform::ScrollView> scroll_;
    std::shared_ptr<platform::SegmentedControl> tabSwitch_;
    std::shared_ptr<platform::Button> website_, checkNow_, autoCheck_, beta_;
    std::shared_ptr<prefs::Text> version_, updateSource_;
    std::shared_ptr<platform::View> tab_;
    platform::UserDefaults::ObserverToken defaultsObserver_;
    bool reporting_ = false;
    bool reportScheduled_ = false;
    double lastReportedHeight_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
