#pragma once
// The tiles of the editing sections: content drawn on a rounded rectangle, lit (white on the
// accent colour) or unlit (the tile icon colour on the tile fill), optionally dimmed as a whole.
// A tile has a fixed size or stretches in width; it never takes the keyboard focus.
#include <QAbstractButton>
#include <functional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace nw {

class SectionTile final : public QAbstractButton {
public:
    // Draws the content centred in the rectangle with the tint.
    using Content = std::function<void(QPainter&, const QRectF&, const QColor& tint)>;

    struct Look {
        QSize size{22, 22};    // a width of 0 stretches (the height stays)
        double cornerRadius = 5;
        platform::Color fill;  // resolved where the tile is drawn
        platform::Color tint;
        double opacity = 1;    // applied to fill and content
    };
    // Lit: white on panelAccent; unlit: panelTileIcon on panelTileFill.
    static Look look(QSize size, double cornerRadius, bool lit);

    static Content symbol(std::string name, double pointSize,
                          platform::FontWeight weight = platform::FontWeight::regular);
    static Content text(QString text, QFont font);

    SectionTile(Content content, Look look, std::function<void()> action, QWidget* parent = nullptr);
    void setLook(Look look);
    const Look& currentLook() const { return look_; }
    // True while drawn lit.
    bool isLit() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Content content_;
    Look look_;
};

}  // namespace nw
