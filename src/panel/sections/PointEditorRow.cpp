/*
 * Shows the coordinates of one vanishing point and turns edits of them into overlay positions.
 * Stored points come in through syncFromStoredPoints(), which runs at construction and on changes
 * of the defaults, fills displayX_ and displayY_ and refreshes the fields. Edits leave through
 * sendEditedPosition() to onEdit_. Clicks and hovers on the dot change two flags, which
 * sendPointState() passes to the panel host's callback if one is set.
 */
#include "panel/sections/PointEditorRow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "overlay/GuideTools.h"
#include "overlay/VanishingPointRules.h"
#include "panel/controls/PanelNumberField.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/main/PanelHost.h"

namespace nw {

using namespace vanishing_editor;

namespace {

// The dot: an 8 pt circle, accent while activated, grey (darker while hovered) otherwise; it
// takes clicks in the 16 x 16 pt square around it and sits in a 20 pt wide frame.
class PointDot final : public QWidget {
public:
    static constexpr double kDiameter = 8;  // pt
    static constexpr double kHitSide = 16;  // pt

    explicit PointDot(PointEditorRow& row) : row_(row) {
        setFixedSize(20, int(kHitSide));
        setAttribute(Qt::WA_Hover);
        setWindowDragBlocker(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = panelAccentNow();
        if (!row_.isDotActivated()) {
            fill = qt(platform::Color::secondaryLabelColor());
            // The factor scales the colour's own alpha and does not replace it: an alpha of 0.5
            // becomes 0.4 while hovered and 0.25 otherwise.
            fill.setAlphaF(fill.alphaF() * (row_.isDotHovered() ? 0.8 : 0.5));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).center(), kDiameter / 2, kDiameter / 2);
    }
    void enterEvent(QEnterEvent*) override { row_.hoverDot(true); }
    void leaveEvent(QEvent*) override { row_.hoverDot(false); }
    // A press outside the hit square, or with another button, is left unaccepted, so Qt offers it
    // to the parent widget.
    void mousePressEvent(QMouseEvent* e) override { e->setAccepted(e->button() == Qt::LeftButton && hits(e)); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The position is tested again on release, so moving off the dot before letting go cancels
        // the click.
        if (e->button() == Qt::LeftButton && hits(e)) row_.clickDot();
    }

private:
    bool hits(const QMouseEvent* e) const {
        const QPointF c = QRectF(rect()).center();
        // In the 20 x 16 frame the centre is (10, 8), so the square covers x from 2 to 18 and the
        // full height. The 2 pt strips at the left and right do not count as hits.
        return QRectF(c.x() - kHitSide / 2, c.y() - kHitSide / 2, kHitSide, kHitSide).contains(e->position());
    }
    PointEditorRow& row_;
};

}  // namespace

PointEditorRow::PointEditorRow(int index, PerspectiveToolType type, bool, OnEdit onEdit,
                               const platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), index_(index), type_(type), onEdit_(std::move(onEdit)), defaults_(defaults) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    dot_ = new PointDot(*this);
    dot_->setToolTip(QString::fromStdString(pointLabel(type_, index_)));
    row->addWidget(dot_);

    // `shown` refers to displayX_ or displayY_ itself, so the closures read and write the row's
    // own member and the field needs no second copy of the number.
    auto field = [this](const char* prefix, std::int64_t& shown, bool isX) {
        IntDragField::Config c;
        c.value = {[&shown] { return shown; }, [&shown](std::int64_t v) { shown = v; }};
        c.range = {-kCoordinateLimit, kCoordinateLimit};
        c.prefix = prefix;
        // An overlay position needs both coordinates, so the one not being edited comes from its
        // member. With displayY_ at -12, entering 40 in the X field sends (40, -12).
        c.onValueChanged = [this, isX](std::int64_t v, bool live) {
            if (isX) sendEditedPosition(double(v), double(displayY_), live);
            else sendEditedPosition(double(displayX_), double(v), live);
        };
        return new IntDragField(std::move(c));
    };
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    fields->setContentsMargins(0, 0, 36, 0);
    xField_ = field("X", displayX_, true);
    yField_ = field("Y", displayY_, false);
    fields->addWidget(xField_, 1);
    fields->addWidget(yField_, 1);
    row->addLayout(fields, 1);

    // The observer and the first sync have to come after the dot and both fields exist, because
    // syncFromStoredPoints() uses all three pointers without a check.
    defaultsObserver_ = observeDefaults([this] { syncFromStoredPoints(); });
    syncFromStoredPoints();
}

bool PointEditorRow::isPointRepositioning() const {
    OverlayView* overlay = hostedOverlayView();
    auto* tools = overlay ? GuideTools::of(*overlay) : nullptr;
    // Without a hosted overlay, or without guide tools on it, `tools` is null and the point counts
    // as not being moved.
    return tools && vanishing::isMoving(vanishing::addressedPoint(tools->vanishingPoints, type_, index_));
}

void PointEditorRow::syncFromStoredPoints() {
    // The flags are cleared without calling sendPointState(), so a sync reads the overlay's state
    // and does not write back to it.
    if (!isPointRepositioning()) dotActivated_ = dotHovered_ = false;
    OverlayView* overlay = hostedOverlayView();
    const RulerPointList points = storedPoints(defaults_, type_);
    Display shown;
    // An index within the list is not enough, since an entry can itself be empty. If one of these
    // checks fails, `shown` keeps its initial values, so the fields do not go on showing an
    // earlier point.
    if (overlay && index_ >= 0 && std::size_t(index_) < points.size() && points[std::size_t(index_)])
        shown = displayCoordinates(points[std::size_t(index_)]->position, activeScreenSize(overlay));
    displayX_ = shown.x;
    displayY_ = shown.y;
    xField_->refresh();
    yField_->refresh();
    dot_->update();
}

void PointEditorRow::sendEditedPosition(double x, double y, bool live) {
    // The screen size comes from the same source as in syncFromStoredPoints(), so both directions
    // of the conversion measure from the same screen.
    const platform::Point position = editedPosition(x, y, activeScreenSize(hostedOverlayView()));
    if (onEdit_) onEdit_(position, live);
}

void PointEditorRow::sendPointState() {
    // Both flags travel in every call, so the receiver gets the dot's full state whether a click
    // or a hover caused it.
    if (const auto& call = PanelHost::shared().setPerspectivePointState) call(type_, index_, dotHovered_, dotActivated_);
}

void PointEditorRow::clickDot() {
    dotActivated_ = !dotActivated_;
    sendPointState();
    dot_->update();
}

void PointEditorRow::hoverDot(bool hovering) {
    dotHovered_ = hovering;
    sendPointState();
    dot_->update();
}

void PointEditorRow::enterEvent(QEnterEvent*) {
    // The call is made for whatever type_ the row has; no check for the four-point tool happens
    // here.
    if (const auto& call = PanelHost::shared().setFourPointHighlight) call(type_, index_, true);
}

void PointEditorRow::leaveEvent(QEvent*) {
    if (const auto& call = PanelHost::shared().setFourPointHighlight) call(type_, index_, false);
}

}  // namespace nw
