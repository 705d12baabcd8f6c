#pragma once
// The numeric editor of one vanishing point: a small dot and X/Y fields. The fields show the
// point the overlay stored last, relative to the middle of the overlay's active screen (y up),
// and refresh on every change of the user defaults; a typed or dragged value goes to `onEdit` as
// a position in overlay view coordinates (live while a field is dragged). Clicking the dot holds
// the point in the overlay's pick-up look until clicked again; hovering it shows the point as
// dragged. Hovering the row asks the overlay to highlight the point's axis (four-point tool).
#include <QWidget>
#include <functional>

#include "panel/sections/VanishingPointEditorRules.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class IntDragField;

class PointEditorRow final : public QWidget {
public:
    using OnEdit = std::function<void(platform::Point position, bool live)>;

    PointEditorRow(int index, PerspectiveToolType type, bool isActive, OnEdit onEdit,
                   const platform::UserDefaults& defaults, QWidget* parent = nullptr);

    int index() const { return index_; }
    PerspectiveToolType type() const { return type_; }
    vanishing_editor::Display display() const { return {displayX_, displayY_}; }
    bool isDotActivated() const { return dotActivated_; }
    bool isDotHovered() const { return dotHovered_; }
    QWidget* dot() const { return dot_; }
    IntDragField* xField() const { return xField_; }
    IntDragField* yField() const { return yField_; }

    // The overlay holds the point in its pick-up or drag look.
    bool isPointRepositioning() const;
    // Shows the stored point (0, 0 without an overlay or without that point); clears the dot
    // unless the overlay still holds the point.
    void syncFromStoredPoints();
    // Hands the shown (x, y) to `onEdit` as an overlay position.
    void sendEditedPosition(double x, double y, bool live);

    // The dot's actions.
    void clickDot();
    void hoverDot(bool hovering);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void sendPointState();
    int index_;
    PerspectiveToolType type_;
    OnEdit onEdit_;
    const platform::UserDefaults& defaults_;
    std::int64_t displayX_ = 0;
    std::int64_t displayY_ = 0;
    bool dotActivated_ = false;
    bool dotHovered_ = false;
    QWidget* dot_;
    IntDragField* xField_;
    IntDragField* yField_;
    platform::ObserverToken defaultsObserver_;
};

}  // namespace nw
