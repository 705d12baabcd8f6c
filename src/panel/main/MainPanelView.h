#pragma once
// The root view of the floating panel: the header above a scrolling list of sections, on the
// panel's translucent background whose outer corners follow the docked side; colourless while the
// power is off, faded while the program is suspended for the frontmost application. It rebuilds
// itself when a setting it shows changes, reports the height it needs with
// "v4PanelContentSizeDidChange", and turns the header's buttons into panel states, the
// preferences, quitting and the power switch.
#include <QWidget>
#include <memory>
#include <set>
#include <vector>

#include "panel/controls/FeatureSection.h"
#include "panel/main/PanelScrollMetrics.h"
#include "panel/main/SectionDetachCoordinator.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

class QScrollArea;
class QVBoxLayout;

namespace nw {

class PanelHeaderView;
class PanelScrollbar;
class RecordingEngine;
class SectionRow;
class SettingsStore;
class V4PanelWindowController;

namespace platform {
class Menu;
class MenuItem;
class Window;
}

class MainPanelView final : public QWidget {
public:
    explicit MainPanelView(SettingsStore& settings, QWidget* parent = nullptr);
    ~MainPanelView() override;

    // The window whose drags the panel's background and header make.
    void attachToWindow(platform::Window* window);

    SectionDetachCoordinator& detachCoordinator() { return detachCoordinator_; }
    SettingsStore& settings() { return settings_; }

    // Section list operations.
    void setExpanded(FeatureSection section, bool expanded);
    void toggleSection(FeatureSection section);
    void detachSection(FeatureSection section);
    void setSectionVisible(FeatureSection section, bool visible);
    // The context menu of a section's row: "Re-Dock" or "Detach", a separator, then one
    // visibilityToggle for each of the eight sections in case order.
    std::unique_ptr<platform::Menu> sectionContextMenu(FeatureSection section);
    // The menu entry that shows, and on a choice flips and saves, the section's visibility.
    std::shared_ptr<platform::MenuItem> visibilityToggle(FeatureSection section);
    // Opens the section's context menu at the pointer.
    void showSectionContextMenu(FeatureSection section);

    // The header's actions.
    void pin();
    void undock();
    void hideToggle();

    // The first panel window's controller, if there is one.
    static V4PanelWindowController* panelController();

    // For tests and screenshots.
    PanelHeaderView* header() const { return header_; }
    SectionRow* row(FeatureSection section) const;
    QWidget* sectionContentWidget(FeatureSection section) const;
    bool isGreyed() const;
    double opacity() const;
    bool showsScrollbar() const;
    PanelScrollbar* scrollbar() const { return scrollbar_; }
    double lastReportedIdealHeight() const { return lastReported_; }
    // Rebuilds now instead of on the next main-queue turn.
    void rebuildNow();
    void scrollTo(double offsetY);
    PanelScrollMetrics scrollMetrics() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void buildHeader();
    void buildSections();
    QWidget* makeBlock(FeatureSection section);
    QWidget* sectionContent(FeatureSection section, bool forceExpanded);
    void layoutChildren();
    void scheduleIdealHeightReport();
    void reportIdealHeight();
    void updateScrollbar();
    void updateEffects();

    SettingsStore& settings_;
    SectionDetachCoordinator detachCoordinator_;
    platform::Window* window_ = nullptr;

    QWidget* surface_;
    QWidget* headerBlock_;
    PanelHeaderView* header_ = nullptr;
    QWidget* divider_;
    QScrollArea* scroll_;
    QWidget* stack_;
    QVBoxLayout* stackLayout_;
    PanelScrollbar* scrollbar_;
    std::vector<std::pair<FeatureSection, SectionRow*>> rows_;
    std::vector<std::pair<FeatureSection, QWidget*>> contents_;
    struct SectionBlockShape {
        FeatureSection section;
        int kind;
        bool expanded;
        bool content;
        friend bool operator==(const SectionBlockShape&, const SectionBlockShape&) = default;
    };
    std::vector<SectionBlockShape> sectionShape_;

    bool rebuildScheduled_ = false;
    bool reportScheduled_ = false;
    double lastReported_ = 0;
    double stackIdealHeight_ = 0;
    platform::ObservationToken powerObserver_;
    platform::ObservationToken suspendedObserver_;
    platform::ObservationToken detachedObserver_;
    platform::ObserverToken sectionClosedObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
