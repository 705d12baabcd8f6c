#include "preferences/V4PrefsView.h"

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/V4BetaChannelDelegate.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpenFailureAlert.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Updater.h"
#include "preferences/PrefsLayout.h"
#include "preferences/V4PrefsApplicationsView.h"
#include "preferences/V4PrefsGuideView.h"
#include "preferences/V4PrefsOptionsView.h"
#include "preferences/V4PrefsShortcutsView.h"
#include "preferences/V4PrefsWindowController.h"
#include "settings/SettingsStore.h"

namespace nw {

using namespace platform;
using prefs::FixedSizeView;

PrefsEnvironment PrefsEnvironment::shared() {
    return {SettingsStore::shared(), AppCoordinator::shared(), Shortcuts::shared(), UserDefaults::standard()};
}

std::string prefsVersionLine(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build) {
    return "Version " + shortVersion.value_or("?") + " (" + build.value_or("?") + ")";
}

namespace {

std::optional<std::string> nonEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace

V4PrefsView::V4PrefsView(const PrefsEnvironment& environment) : View({0, 0, kWidth, 458}), env_(environment) {
    stack_ = prefs::vstack(0);
    stack_->setAlignment(StackView::Alignment::center);
    scroll_ = std::make_shared<ScrollView>(bounds());
    scroll_->setDocumentFollowsWidth(true);
    scroll_->setDocumentView(stack_);
    // Taller than the screen, the window scrolls its content: the scroller says so.
    scroll_->setHasVerticalScroller(true);
    addSubview(scroll_);

    tabSwitch_ = SegmentedControl::make({"Options", "Applications", "Shortcuts", "Guide"},
                                        [this](SegmentedControl& s) { setSelectedTab(s.selectedSegment()); });
    tabSwitch_->setFrameSize({kWidth - 32, tabSwitch_->intrinsicSize().height});
    auto tabRow = prefs::vstack(0, {tabSwitch_});
    tabRow->setPadding({12, 16, 10, 16});
    stack_->addArrangedSubview(tabRow);
    stack_->addArrangedSubview(std::make_shared<prefs::Divider>());
    buildHeader();
    stack_->addArrangedSubview(std::make_shared<prefs::Divider>());
    showTab();

    std::weak_ptr<bool> alive = alive_;
    defaultsObserver_ = env_.defaults.addObserver([this, alive](UserDefaults&, const std::vector<std::string>& keys) {
        if (alive.expired()) return;
        for (const auto& key : keys)
            if (key == Updater::kAutomaticChecksKey || key == V4BetaChannelDelegate::kReceiveBetaUpdatesKey)
                return DispatchQueue::main().async([this, alive] {
                    if (!alive.expired()) refreshUpdateBoxes();
                });
    });
    setFittingSizeHandler([this](View&) { scheduleHeightReport(); });
}

V4PrefsView::~V4PrefsView() {
    *alive_ = false;
    env_.defaults.removeObserver(defaultsObserver_);
}

void V4PrefsView::buildHeader() {
    auto name = prefs::text("Nibwise! V4", prefs::headlineFont(), Color::labelColor());
    version_ = prefs::text(versionLine(), prefs::captionFont(), Color::secondaryLabelColor());
    auto tagLine = prefs::text("Not a plug-in. A plug-on.", prefs::captionFont(), Color::secondaryLabelColor());
    auto lines = prefs::vstack(2, {name, version_, tagLine});
    auto identity = std::make_shared<StackView>(StackView::Axis::horizontal, 14);
    identity->setAlignment(StackView::Alignment::leading);
    identity->addArrangedSubview(std::make_shared<prefs::SymbolView>(
        "scribble.variable", 64, Color::dynamic(Color::sRGB(0.0, 0.40, 0.85), Color::sRGB(0.35, 0.65, 1.0), "logoBlue")));
    identity->addArrangedSubview(lines);
    identity->addArrangedSubview(std::make_shared<Spacer>());

    const Font small = Font::system(Font::smallSystemFontSize());
    website_ = Button::make("Website", [](Button&) {
        const std::string address = ApplicationHost::kWebsiteURL;
        // Only an address with a scheme and a host is opened.
        if (address.find("://") == std::string::npos || address.size() <= address.find("://") + 3) return;
        (void)Workspace::shared().openURL(address, showOpenFailure);
    });
    checkNow_ = Button::make("Check for Updates", [this](Button&) { env_.coordinator.updaterController().checkForUpdates(); });
    autoCheck_ = Button::makeCheckbox("Automatically check for updates", [this](Button& b) {
        const bool on = b.state() == ControlState::on;
        // The running updater follows at once; it stores the setting under its own key.
        env_.coordinator.updaterController().updater().setAutomaticallyChecksForUpdates(on);
    });
    beta_ = Button::makeCheckbox("Include beta versions", [this](Button& b) {
        env_.defaults.setBool(V4BetaChannelDelegate::kReceiveBetaUpdatesKey, b.state() == ControlState::on);
    });
    for (auto* b : {website_.get(), checkNow_.get(), autoCheck_.get(), beta_.get()}) b->setFont(small);
    refreshUpdateBoxes();
    // The two boxes keep their settings, but no check of this build looks anywhere: say where
    // updates come from right under them.
    updateSource_ = prefs::caption(Updater::kUpdateSourceText);
    auto card = prefs::vstack(8, {website_, checkNow_, autoCheck_, beta_, updateSource_});

    auto header = std::make_shared<prefs::Columns>(identity, card, 16, 0, true);
    auto padded = prefs::vstack(0, {header});
    padded->setAlignment(StackView::Alignment::fill);
    padded->setPadding({16, 20, 12, 20});
    stack_->addArrangedSubview(padded);
}

std::string V4PrefsView::versionLine() const {
    const auto bundle = Bundle::main();
    return prefsVersionLine(nonEmpty(bundle.shortVersion), nonEmpty(bundle.version));
}

void V4PrefsView::refreshUpdateBoxes() {
    const bool automatic = !env_.defaults.contains(Updater::kAutomaticChecksKey) ||
                           env_.defaults.boolForKey(Updater::kAutomaticChecksKey);
    autoCheck_->setState(automatic ? ControlState::on : ControlState::off);
    beta_->setState(env_.defaults.boolForKey(V4BetaChannelDelegate::kReceiveBetaUpdatesKey) ? ControlState::on
                                                                                            : ControlState::off);
}

void V4PrefsView::setSelectedTab(int tab) {
    if (tab == selectedTab_ && tab_) return;
    selectedTab_ = tab;
    showTab();
}

void V4PrefsView::showTab() {
    tabSwitch_->setSelectedSegment(selectedTab_ >= 0 && selectedTab_ <= 2 ? selectedTab_ : 3);
    if (tab_) stack_->removeArrangedSubview(tab_.get());
    // A tab shown again starts afresh: everything it edits lives in the settings and defaults.
    switch (selectedTab_) {
    case options: tab_ = std::make_shared<V4PrefsOptionsView>(env_.settings, env_.coordinator); break;
    case applications: tab_ = std::make_shared<V4PrefsApplicationsView>(env_.settings); break;
    case shortcuts: tab_ = std::make_shared<V4PrefsShortcutsView>(env_.shortcuts); break;
    default: tab_ = std::make_shared<V4PrefsGuideView>(); break;
    }
    stack_->addArrangedSubview(tab_);
    scheduleHeightReport();
    setNeedsLayout();
}

double V4PrefsView::measuredHeight() const { return std::ceil(fittingSize(*stack_, {kWidth, 0}).height); }

void V4PrefsView::layout() {
    scroll_->setFrame(bounds());
    const double height = std::max(bounds().size.height, measuredHeight());
    stack_->setFrame({0, 0, kWidth, height});
    stack_->layout();
    scroll_->reflectDocumentSize();
}

void V4PrefsView::startReportingHeight() {
    reporting_ = true;
    reportHeight();
}

void V4PrefsView::scheduleHeightReport() {
    if (!reporting_ || reportScheduled_) return;
    reportScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main().async([this, alive] {
        if (alive.expired()) return;
        reportScheduled_ = false;
        reportHeight();
    });
}

void V4PrefsView::reportHeight() {
    const double height = measuredHeight();
    if (height == lastReportedHeight_) return;
    lastReportedHeight_ = height;
    NotificationCenter::shared().post(V4PrefsWindowController::kContentSizeDidChangeNotification, {},
                                      {{V4PrefsWindowController::kHeightKey, height}});
}

}  // namespace nw
