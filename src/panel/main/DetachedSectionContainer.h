#pragma once
// What a detached section's window shows: a frame in the panel's look with a title bar (icon,
// title, a button back into the panel, a button that folds the content away) above the section's
// full content. Greyed while the power is off. The content scrolls (the wheel, the panel's own
// scrollbar) where the window is shorter than it: a window is never taller than its screen.
#include <QWidget>
#include <functional>

#include "panel/controls/FeatureSection.h"
#include "platform/Observable.h"


class QScrollArea;

namespace nw {

class PanelScrollbar;
class SettingsStore;
class SymbolButton;

class DetachedSectionContainer final : public QWidget {
public:
    // `onHeightChanged`: the content was folded away or opened, or grew or shrank (a preset added).
    DetachedSectionContainer(FeatureSection section, std::function<void()> onPin, std::function<void()> onHeightChanged,
                             QWidget* content, SettingsStore& settings, QWidget* parent = nullptr);
    ~DetachedSectionContainer() override;

    bool isCollapsed() const { return isCollapsed_; }
    void setCollapsed(bool collapsed);
    SymbolButton* pinButton() const { return pin_; }
    SymbolButton* foldButton() const { return fold_; }
    QWidget* titleBar() const { return titleBar_; }
    // The scroll area around the content (none without content) and its scrollbar.
    QScrollArea* scrollArea() const { return scroll_; }
    PanelScrollbar* scrollbar() const { return scrollbar_; }
    // The whole content's height, title bar included, however much of it the window shows.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePower();
    void reportHeightIfChanged();
    void updateScrollbar();
    FeatureSection section_;
    std::function<void()> onHeightChanged_;
    int reportedHeight_ = 0;
    SettingsStore& settings_;
    QWidget* titleBar_;
    QWidget* separator_;
    QWidget* content_;
    QScrollArea* scroll_ = nullptr;
    PanelScrollbar* scrollbar_ = nullptr;
    SymbolButton* pin_;
    SymbolButton* fold_;
    bool isCollapsed_ = false;
    // Ends itself: Qt may delete the container after the store it watched.
    platform::ObservationSubscription powerObserver_;
};

}  // namespace nw
