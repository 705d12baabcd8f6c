#pragma once
// One row of the preset list: a preset (marker, title, hover buttons) or a folder header
// (chevron, name, hover buttons). The row keeps no state of its own: the section hands it a look
// and the actions its mouse, keys and buttons start. It is also a drag source (its press and
// moves drive the section's drag) and a drop target for plain text dragged in from elsewhere.
#include <QWidget>
#include <functional>
#include <string>

#include "platform/Uuid.h"

class QLabel;
class QLineEdit;
class QPainter;

namespace nw {

class SymbolButton;

class PresetListRow final : public QWidget {
public:
    enum class Kind { preset, groupHeader };

    struct Look {
        QString title;
        bool inGroup = false;     // a folder member: indented
        bool selected = false;
        bool modified = false;    // the selected preset's settings changed since applied or saved
        bool hovered = false;
        bool editing = false;
        bool collapsed = false;   // folder headers
        bool dropTarget = false;
        friend bool operator==(const Look&, const Look&) = default;
    };

    struct Actions {
        std::function<void(bool inside)> hover;
        std::function<void()> click;          // a single click outside the buttons (preset rows)
        std::function<void()> contextMenu;    // preset rows
        std::function<void()> toggle;         // the chevron (folder headers)
        std::function<void()> saveSettings;
        std::function<void()> rename;
        std::function<void()> remove;
        std::function<void()> commit;         // Return, the confirm button
        std::function<void()> cancel;         // Escape
        std::function<void()> focusLost;
        std::function<void()> fieldShown;
        std::function<void(const std::string&)> nameEdited;
        std::function<void(const QPoint& global)> dragBegan;
        std::function<void(const QPoint& global)> dragMoved;
        std::function<void(const QPoint& global)> dragEnded;
        std::function<void(bool targeted)> dropTargeted;  // plain text dragged in from elsewhere
        std::function<bool(const std::string& text)> dropText;
    };

    // The insertion line of a drop before a row (and of the end drop strip): accent, 1.5 points
    // high, 14 points in from each side, its top at `top`.
    static void rowDropIndicator(QPainter& p, double top, double width);
    // A preset row's background: the selected row's wins over the hovered one's; clear otherwise.
    static QColor rowFill(bool isSelected, bool isHovered);
    // How far above a row's top edge its insertion line begins, in points (inside the 4-point gap).
    static constexpr double kInsertionLineRise = 2.75;

    // Leading padding of the background: top-level rows and headers, folder members.
    static constexpr int kLeadingInset = 10;
    static constexpr int kMemberLeadingInset = 30;
    static constexpr int kTrailingInset = 10;
    static constexpr int kHeight = 24;

    PresetListRow(Kind kind, platform::Uuid id, Actions actions, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    const platform::Uuid& id() const { return id_; }
    const Look& look() const { return look_; }
    void setLook(const Look& look, const std::string& editingName);
    // Stops every action and removes the row on a later turn (it may be handling an event now).
    void dispose();
    // Stops every action and hands the row to `holder`, a hidden widget that is removed on a later
    // turn with all the rows it holds: one deferred removal for a whole list instead of one each.
    void dispose(QWidget* holder);

    // Widgets, for tests and the section.
    QLabel* titleLabel() const { return title_; }
    // The title as drawn: ending in an ellipsis where the row is too narrow for it.
    QString shownTitle() const;
    // The left button went down on the row and has not come up yet.
    bool isPressed() const { return pressed_; }
    // Made when the row is first renamed; null before.
    QLineEdit* nameField() const { return field_; }
    SymbolButton* chevronButton() const { return chevron_; }
    SymbolButton* saveButton() const { return save_; }
    SymbolButton* renameButton() const { return rename_; }
    SymbolButton* deleteButton() const { return remove_; }
    SymbolButton* confirmButton() const { return confirm_; }
    QWidget* marker() const { return marker_; }
    // The symbol the marker shows ("" for none).
    std::string markerSymbol() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    // Runs an action from a copy: the action may dispose of the row, which empties actions_.
    template <class F, class... Args>
    void run(std::function<F> Actions::*member, Args... args) {
        if (const std::function<F> f = actions_.*member) f(args...);
    }
    int leadingInset() const { return look_.inGroup ? kMemberLeadingInset : kLeadingInset; }

    Kind kind_;
    platform::Uuid id_;
    Actions actions_;
    Look look_;
    bool lookSet_ = false;
    QPoint pressAt_;
    bool pressed_ = false;
    bool dragging_ = false;

    QWidget* marker_ = nullptr;
    SymbolButton* chevron_ = nullptr;
    QLabel* title_ = nullptr;
    QLineEdit* field_ = nullptr;
    void renameField();
    // The outline of a folder header that a dragged preset would land in.
    void groupDropIndicator(QPainter& p) const;
    SymbolButton* save_ = nullptr;
    SymbolButton* rename_ = nullptr;
    SymbolButton* remove_ = nullptr;
    SymbolButton* confirm_ = nullptr;
};

}  // namespace nw
