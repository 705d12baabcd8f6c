#pragma once
// A tool tile of the sections' tile rows: the tool's image in a 28 x 28 pt rounded square,
// accent-filled with a white image while active, lighter while hovered; a click (or a hold, for
// tools that have one) and a context menu of the hold's choices. Never takes the keyboard focus;
// a drag on it does not move the panel.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel/controls/LongPress.h"
#include "panel/controls/PopupMenu.h"

namespace nw {

class ToolTile final : public QWidget {
public:
    static constexpr int kSide = 28;  // pt

    struct Config {
        std::string asset;
        std::string toolTip;
        bool isActive = false;
        bool isHovered = false;
        std::function<void()> onTap;
        std::function<void()> onLongPress;  // empty: holding and releasing is a click
        std::function<void(bool)> onHover;
        // The right-click menu; empty or returning no entries: none.
        std::function<std::vector<PopupMenuEntry>()> contextMenu;
    };
    explicit ToolTile(Config config, QWidget* parent = nullptr);
    const Config& config() const { return config_; }
    bool isHovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void setHovered(bool hovered);
    Config config_;
    bool hovered_;
    std::unique_ptr<TapAndLongPress> gesture_;
    QPointF pressPoint_;
};

}  // namespace nw
