#pragma once
// Keeps the keyboard on "the same" control while a view builds its content anew: the control that
// had it goes with the old content, and its counterpart (the same place in Tab's order) takes it
// once the new content is up, and Tab walks the controls in the order they show. Without it a key
// that changes a setting (an arrow on a slider) would rebuild the section, and the keyboard would
// jump to the next control or leave the panel.
class QWidget;

namespace nw {

class TabFocusKeeper {
public:
    // Notes which of `root`'s controls has the keyboard, if one does, and parks it on `root` meanwhile.
    explicit TabFocusKeeper(QWidget& root);
    // Puts `root`'s controls in Tab's order as they show, and gives the keyboard to the one at the
    // same place now.
    ~TabFocusKeeper();
    TabFocusKeeper(const TabFocusKeeper&) = delete;
    TabFocusKeeper& operator=(const TabFocusKeeper&) = delete;

private:
    QWidget& root_;
    int place_ = -1;  // among the controls Tab reaches; -1: none of them had the keyboard
};

}  // namespace nw
