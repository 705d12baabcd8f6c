#pragma once
// A one-line read-out of the sections (a strength in percent, a magnet value) that takes its text
// from its owner each time it is drawn, so it follows a value dragged on a control beside it.
#include <QWidget>
#include <functional>

namespace nw {

class SectionValueLabel final : public QWidget {
public:
    SectionValueLabel(std::function<QString()> text, int width, Qt::Alignment alignment, QWidget* parent = nullptr);
    QString text() const { return text_ ? text_() : QString(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<QString()> text_;
    Qt::Alignment alignment_;
};

}  // namespace nw
