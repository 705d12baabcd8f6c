#pragma once
// The panel's own thin scrollbar: a translucent capsule thumb on a track that scrolls the list
// where it is pressed or dragged.
#include <QWidget>
#include <functional>

class QScrollArea;

#include "panel/main/PanelScrollMetrics.h"

namespace nw {

class PanelScrollbar final : public QWidget {
public:
    PanelScrollbar(std::function<void(double offset)> onScroll, QWidget* parent = nullptr);
    void setMetrics(const PanelScrollMetrics& m);
    const PanelScrollMetrics& metrics() const { return metrics_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    PanelScrollMetrics metrics_;
    std::function<void(double)> onScroll_;
};

// A scroll area for the panel's look: no frame, no fill of its own (the panel's material shows
// through), no keyboard focus, and no bars of its own (a PanelScrollbar shows where it is). Its
// widget fills it, and scrolls where it is taller.
QScrollArea* makePanelScrollArea(QWidget* parent);

}  // namespace nw
