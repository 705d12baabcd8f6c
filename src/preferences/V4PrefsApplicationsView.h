#pragma once
// The Applications tab: the filter mode (exclude or include the listed applications) and the
// list of bundle identifiers, edited in place and saved after every edit. The filter itself is
// applied by the application core at the next switch between applications. Identifiers are
// compared as exact, case-sensitive strings. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Workspace.h"
#include "preferences/PrefsLayout.h"

namespace nw {

class SettingsStore;
namespace platform {
class Button;
class Image;
class ScrollView;
class SegmentedControl;
class StackView;
}  // namespace platform

class V4PrefsApplicationsView final : public prefs::TabView {
public:
    explicit V4PrefsApplicationsView(SettingsStore& settings);
    ~V4PrefsApplicationsView() override;

    // Appends the identifier and saves, unless it is the program's own or already listed.
    void addApplication(const std::string& bundleID);
    // Removes every occurrence and saves (also when nothing matched).
    void removeApplication(const std::string& bundleID);
    // Removes the entries at the positions (out-of-range ones are ignored) and saves.
    void removeApplications(const std::vector<std::size_t>& offsets);
    // Lets the user pick application bundles and adds their identifiers, one save each.
    void chooseFromApplicationsFolder();
    // The running ordinary applications the add menu offers: not the program, not listed,
    // sorted by name in plain character order (stable).
    std::vector<platform::RunningApplication> runningApplicationChoices() const;
    // The icon shown for the application: its entry's theme icon, else "app" (the generic symbol).
    static std::string iconName(const std::string& bundleID);
    // Its entry's Name=, else the identifier.
    static std::string displayName(const std::string& bundleID);

    // What the tab shows now.
    platform::SegmentedControl& modePicker() const { return *mode_; }
    std::string modeCaption() const;
    platform::Button& addButton() const { return *add_; }
    // The rows of the list, in stored order: each a line whose last view is its remove button.
    const std::vector<std::shared_ptr<platform::StackView>>& rows() const { return rows_; }
    platform::Button& removeButton(std::size_t row) const;
    // Pops up the add menu at the add button.
    void showAddMenu();

protected:
    void update() override;

private:
    void save();
    void rebuildRows(const std::vector<std::string>& ids);

    SettingsStore& settings_;
    std::shared_ptr<platform::SegmentedControl> mode_;
    std::shared_ptr<prefs::Text> caption_;
    std::shared_ptr<platform::Button> add_;
    std::shared_ptr<platform::StackView> list_;
    std::shared_ptr<platform::ScrollView> listScroll_;
    std::vector<std::shared_ptr<platform::StackView>> rows_;
    std::vector<std::string> shownIDs_;
    platform::Subscription modeObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
