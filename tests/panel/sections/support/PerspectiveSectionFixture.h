#pragma once
// The perspective section over the overlay controller's fixture (one 1920 x 1080 screen); the panel
// host also carries the coordinator's vanishing-point edits, and the vanishing points start at
// their default places. The section's widgets are driven with synthetic mouse and key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <memory>
#include <string>

#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "panel/controls/PanelNumberField.h"
#include "panel/sections/PerspectiveSectionView.h"
#include "panel/sections/ToolTile.h"
#include "panel/sections/support/OverlaySectionFixture.h"
#include "panel/support/FieldInput.h"
#include "panel/support/PanelClicks.h"
#include "platform/UserDefaults.h"

namespace nw::test {

class PerspectiveSectionFixture : public OverlaySectionFixture {
protected:
    // The middle of the screen in overlay coordinates.
    static constexpr platform::Point kMiddle{960, 540};

    PerspectiveSectionFixture() {
        auto& host = PanelHost::shared();
        host.setPerspectivePointPosition = [this](PerspectiveToolType tool, int index, platform::Point p, bool live) {
            coordinator->setPerspectivePointPosition(tool, index, p, live);
        };
        host.setPerspectivePointState = [this](PerspectiveToolType tool, int index, bool dragging, bool released) {
            coordinator->setPerspectivePointState(tool, index, dragging, released);
        };
        host.setFourPointHighlight = [this](PerspectiveToolType tool, int index, bool highlighted) {
            coordinator->setFourPointHighlight(tool, index, highlighted);
        };
        settings->setPowerEnabled(true);
        coordinator->restorePerspective();
    }
    ~PerspectiveSectionFixture() override {
        view.reset();
        settle();
    }

    using P = PerspectiveToolType;
    static constexpr P kAllTools[] = {P::PreciseAngles, P::OnePoint, P::TwoPoint, P::ThreePoint, P::FourPoint};

    PerspectiveSectionView& open(bool expanded = true) {
        view = std::make_unique<PerspectiveSectionView>(expanded, *settings,
                                                        std::vector<P>(std::begin(kAllTools), std::end(kAllTools)));
        view->setFixedWidth(240);
        view->show();
        // Active, so that a field given the focus gets it (and reports it).
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        // The panel is never the key window: no field starts focused.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        settle();
        saves = 0;
        return *view;
    }
    // Perspective on with the tool, the section open and expanded.
    PerspectiveSectionView& openWith(P tool) {
        settings->setPerspectiveEnabled(true);
        settings->setPerspectiveToolType(tool);
        return open();
    }
    // Runs the main queue (rebuilds, change handlers, deferred writes) and lays the view out.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            platform::MainQueue::drain();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (view) {
            QCoreApplication::sendPostedEvents();
            view->adjustSize();
        }
    }
    void tap(P tool) {
        click(view->tile(tool));
        settle();
    }
    static void enter(QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QEnterEvent e(at, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }

    GuideTools& tools() { return *GuideTools::of(overlay()); }
    VanishingPointState& points() { return tools().vanishingPoints; }
    RulerPointList storedPoints(const char* key) {
        return guides::storedRulerPoints(stored(), key).value_or(RulerPointList{});
    }

    std::unique_ptr<PerspectiveSectionView> view;
};

}  // namespace nw::test
