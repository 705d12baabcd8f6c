#pragma once
// The Shortcuts tab: one recorder per global shortcut name, in five titled cards over two
// columns. The recorders read and write the shortcut component directly; since the actions are
// registered per name, a newly recorded combination acts at once. Main thread only.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/NotificationCenter.h"
#include "preferences/PrefsLayout.h"

namespace nw {

namespace platform {
class Shortcuts;
class ShortcutRecorder;
}  // namespace platform

class V4PrefsShortcutsView final : public prefs::TabView {
public:
    struct Row {
        const char* label;
        std::string_view name;
    };
    struct Card {
        const char* title;
        bool rightColumn;
        std::vector<Row> rows;
    };
    // The cards in order, left column first.
    static const std::vector<Card>& cards();

    explicit V4PrefsShortcutsView(platform::Shortcuts& shortcuts);

    // The recorder of a name; null for a name without a row.
    platform::ShortcutRecorder* recorder(std::string_view name) const;
    // What the tab says above the cards about how the shortcuts reach the program and which
    // combinations another program holds; empty while all is well.
    std::string statusText() const;

private:
    void refreshStatus();

    platform::Shortcuts& shortcuts_;
    std::shared_ptr<prefs::Text> status_;
    std::shared_ptr<platform::StackView> statusRow_;  // shown only while there is something to say
    std::vector<std::pair<std::string_view, std::shared_ptr<platform::ShortcutRecorder>>> recorders_;
    platform::ObserverToken stateObserver_;
};

}  // namespace nw
