#pragma once
// The large precise-angle preview: every angle with a value drawn as a full line through the
// centre (1.5 pt; accent for the slot being edited and for Editing, otherwise the label colour,
// faint for Disabled), and a white centre dot ringed in the accent colour. The angles and the
// highlighted slot are read from the owner each time it draws, so a scrub shows at once.
#include <QWidget>
#include <functional>
#include <optional>

#include "settings/Angle.h"

namespace nw {

class AngleVisualizationView final : public QWidget {
public:
    AngleVisualizationView(std::function<AngleList()> angles, std::function<std::optional<int>()> highlightIndex,
                           QWidget* parent = nullptr);

    // The line of `degrees` (clockwise from straight up) through the centre of `rect`, reaching
    // max(width, height) to either side; the card around the preview clips it.
    static void drawAngleLine(QPainter& painter, const QRectF& rect, double degrees, const QColor& color,
                              double width);
    // The colour of entry `index` of the list.
    static QColor lineColor(const Angle& angle, int index, std::optional<int> highlightIndex);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<AngleList()> angles_;
    std::function<std::optional<int>()> highlightIndex_;
};

}  // namespace nw
