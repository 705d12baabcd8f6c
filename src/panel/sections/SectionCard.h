#pragma once
// The rounded card around a section's drawing surface (a curve editor, an angle preview): an
// opaque white card with a faint dark outline in the light appearance, a 12 % white card with a
// faint white outline in the dark one. The content keeps its size, is clipped to the card's
// 6 pt corners, and the 1 pt outline is drawn on top of it, centred on the edge. Fill and outline
// follow the appearance in which the card is drawn.
#include <QWidget>

namespace nw {

class SectionCard final : public QWidget {
public:
    static constexpr double kCornerRadius = 6;  // pt

    // Takes `content` as its only child.
    explicit SectionCard(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QColor fillColor(bool isDark);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* content_;
    QWidget* outline_;
};

}  // namespace nw
