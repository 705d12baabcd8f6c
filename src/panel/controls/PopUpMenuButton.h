#pragma once
// A pop-up menu button in the small control size: shows the title of the checked entry (nothing
// when none is checked) with a chevron, and on a click pops the entries up with the checked one
// over the button (below it when none is checked), in the button's own font (not the toolkit's larger menu font). The owner hands it fresh entries
// whenever the value behind them changes.
#include <QAbstractButton>
#include <vector>

#include "panel/controls/PopupMenu.h"

namespace nw {

class PopUpMenuButton final : public QAbstractButton {
public:
    explicit PopUpMenuButton(QWidget* parent = nullptr);
    void setEntries(std::vector<PopupMenuEntry> entries);
    const std::vector<PopupMenuEntry>& entries() const { return entries_; }
    // The checked item's title, empty when no item is checked.
    QString title() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<PopupMenuEntry> entries_;
};

}  // namespace nw
