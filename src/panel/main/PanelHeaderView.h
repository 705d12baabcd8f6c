#pragma once
// The top row of the panel: the power switch, the title with its status line, and the window
// buttons (expand while minimized, settings, dock or undock, quit). It shows what it is given and
// hands every click back through its actions.
#include <QWidget>
#include <functional>
#include <string>

#include "panel/controls/PanelControls.h"
#include "settings/SettingsStore.h"

class QLabel;

namespace nw {

class SymbolButton;

class PanelHeaderView final : public QWidget {
public:
    struct Inputs {
        PanelBinding<bool> isEnabled;
        bool isDocked = false;
        bool isSuspended = false;
        std::string suspendedAppName;
        std::function<void()> onSettings, onPin, onUndock, onQuit;
        bool isMinimized = false;
        std::function<void()> onExpand;
        HIDVirtualDevicePhase hidPhase = HIDVirtualDevicePhase::off;
        std::string hidHint;
        bool hidHintIsWarning = false;
    };
    explicit PanelHeaderView(Inputs inputs, QWidget* parent = nullptr);

    QString titleText() const;
    QString statusText() const;  // empty without a status line
    bool statusIsOrange() const { return statusOrange_; }
    SymbolButton* expandButton() const { return expand_; }
    SymbolButton* settingsButton() const { return settings_; }
    SymbolButton* dockButton() const { return dock_; }
    SymbolButton* quitButton() const { return quit_; }
    PanelToggle* powerToggle() const { return toggle_; }
    // The status line as shown: the suspended line with the application's name cut short (an
    // ellipsis in its middle) where the whole line does not fit between the switch and the buttons;
    // the hint in at most two lines (joined by a line feed), the second cut short likewise.
    QString shownStatusText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitSuspendedLine();
    void fitHintLines();

    PanelToggle* toggle_;
    QLabel* title_;
    QLabel* status_;
    SymbolButton* expand_ = nullptr;
    SymbolButton* settings_;
    SymbolButton* dock_;
    SymbolButton* quit_;
    bool statusOrange_ = false;
    std::string suspendedAppName_;  // set while the status line is the suspended line
    bool showsSuspendedLine_ = false;
    QString hint_;  // set while the status line is the virtual pen's hint, whole
    QString wholeStatus_;  // the status line's words, whole, the name in it as given
    bool showsHint_ = false;
    int sidesWidth_ = 0;  // px taken by the switch, the buttons and the spaces between them
    int leftWidth_ = 0;   // px of them left of the title
};

}  // namespace nw
