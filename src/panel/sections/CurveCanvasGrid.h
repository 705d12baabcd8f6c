#pragma once
// The faint grid behind the curve editors and the angle preview: evenly spaced lines, 0.5 pt wide
// in the label colour at 8 % opacity. 3 and 3 lines divide a canvas into quarters.
#include <QWidget>

namespace nw {

class CurveCanvasGrid final : public QWidget {
public:
    CurveCanvasGrid(int verticalLines, int horizontalLines, QWidget* parent = nullptr);
    // A count of 0 or less draws no lines in that direction.
    static void paint(QPainter& painter, const QRectF& rect, int verticalLines, int horizontalLines);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int vertical_;
    int horizontal_;
};

}  // namespace nw
