#pragma once
// The common frame of the panel's editing sections: a view over the shared settings that builds
// its content from what the store holds and builds it again, on the next main-queue turn, when a
// setting it read while building changes. Sections keep no copy of a setting, so an edit made
// elsewhere (a preset, a shortcut, the preferences) shows at once. While the user holds the mouse
// down on the section (a slider or a curve being dragged) a change only repaints it, so the
// control keeps its drag; the build follows the release.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Observable.h"

class QVBoxLayout;

namespace nw {

class SettingsStore;

class SectionView : public QWidget {
public:
    SectionView(SettingsStore& settings, bool isExpanded, QWidget* parent = nullptr);
    ~SectionView() override;

    SettingsStore& settings() const { return settings_; }
    bool isExpanded() const { return isExpanded_; }
    // Builds now instead of on the next main-queue turn (tests, screenshots).
    void rebuildNow();
    // The current build's root (replaced by every build).
    QWidget* body() const { return body_; }

    // The save every section action ends with: save all settings (which refreshes the engine
    // first), then refresh the engine once more.
    static void saveAndSync(SettingsStore& settings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Fills `column` (spacing 8, no margins) with the section's content. Every setting read here
    // through the store's getters rebuilds the section when it changes.
    virtual void build(QVBoxLayout& column) = 0;
    // Subclasses call this at the end of their constructor.
    void rebuild();
    // Calls `handler` after every later change of `property` while the section exists (not for the
    // value it has now).
    template <class T>
    void onChange(platform::Observable<T>& property, std::function<void()> handler) {
        const auto token = property.observe([handler = std::move(handler)](const T&, const T&) { handler(); });
        removers_.push_back([&property, token] { property.removeObserver(token); });
    }

private:
    void scheduleRebuild();
    // True (and the rebuild noted for the release) while a button is down on the section.
    bool deferWhilePressed();

    SettingsStore& settings_;
    bool isExpanded_;
    QVBoxLayout* outer_;
    QWidget* body_ = nullptr;
    bool rebuildScheduled_ = false;
    bool pressed_ = false;         // a mouse button is down on the section
    bool rebuildAfterRelease_ = false;
    std::vector<std::function<void()>> removers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
