#include "panel/sections/SectionView.h"

#include <QApplication>
#include <QVBoxLayout>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/TabFocusKeeper.h"
#include "platform/DispatchQueue.h"
#include "settings/SettingsStore.h"

namespace nw {

SectionView::SectionView(SettingsStore& settings, bool isExpanded, QWidget* parent)
    : QWidget(parent), settings_(settings), isExpanded_(isExpanded) {
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    setWindowDragBlocker(this);
    // Sees every press and release before the control does (synthetic ones included).
    qApp->installEventFilter(this);
}

SectionView::~SectionView() {
    *alive_ = false;
    for (auto& remove : removers_) remove();
}

void SectionView::saveAndSync(SettingsStore& settings) {
    settings.savePersistedSettings();
    if (const auto& sync = settings.hooks().syncEngine) sync(settings);
}

void SectionView::rebuildNow() { rebuild(); }

bool SectionView::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    if (type == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w))) pressed_ = true;
    } else if (pressed_) {
        pressed_ = false;
        if (rebuildAfterRelease_) {
            rebuildAfterRelease_ = false;
            scheduleRebuild();
        }
    }
    return false;
}

bool SectionView::deferWhilePressed() {
    if (!pressed_) return false;
    // The values show through the controls' bindings; the structure waits for the release.
    rebuildAfterRelease_ = true;
    if (body_)
        for (auto* w : body_->findChildren<QWidget*>()) w->update();
    return true;
}

void SectionView::scheduleRebuild() {
    if (deferWhilePressed() || rebuildScheduled_) return;
    rebuildScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::async([this, alive] {
        if (alive.expired() || !rebuildScheduled_) return;
        rebuildScheduled_ = false;
        if (!deferWhilePressed()) rebuild();
    });
}

void SectionView::rebuild() {
    rebuildScheduled_ = false;
    const TabFocusKeeper keeper(*this);
    if (body_) {
        // The old content may hold the control whose click led here: Qt deletes it after the event.
        outer_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    std::weak_ptr<bool> alive = alive_;
    // Nested in the panel's own tracking, so only this section rebuilds for what it read.
    platform::ObservationTracking::track([&] { build(*column); }, [this, alive] {
        if (!alive.expired()) scheduleRebuild();
    });
    outer_->addWidget(body_);
    body_->show();
}

}  // namespace nw
