#pragma once
// The hand-drawn pressure-curve editor: a row of samples, each the resulting pressure for one
// slice of the incoming pressure, drawn as bars. Dragging sets the sample under the pointer to
// the pointer's height, one sample per drag change (fast strokes leave gaps); the end of the drag
// calls `onPersist` once. Edits `SettingsStore.graphMapValues` (negative = undrawn).
#include <QColor>
#include <QWidget>
#include <functional>

#include "platform/Geometry.h"

namespace nw {

class SettingsStore;

class DrawCurveCanvas final : public QWidget {
public:
    DrawCurveCanvas(SettingsStore& settings, QColor accentColor, std::function<void()> onPersist,
                    QWidget* parent = nullptr);
    ~DrawCurveCanvas() override;
    // Writes the one sample under `location` of a canvas of `size`.
    void recordSample(platform::Point location, platform::Size size);
    // Whether the "Draw to create curve" hint shows.
    bool showsHint() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    SettingsStore& settings_;
    QColor accent_;
    std::function<void()> onPersist_;
    bool dragging_ = false;
    std::function<void()> removeObserver_;
};

}  // namespace nw
