/*
 * Implements four widgets that paint themselves: an on/off switch, a slider, a section's title row
 * and the tile of a smoothing slot. The switch, the slider and the tile hold no value of their
 * own; they read it through a getter when painting and write it through a setter. The slider takes
 * its geometry from the same rules for painting and for the pointer, which keeps the knob under
 * the cursor. The tile passes its presses to a gesture object chosen at construction, while the
 * row reports taps, detaching and context menus to its owner through callbacks.
 */
#include "panel/controls/PanelControls.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <utility>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "platform/KeyCodes.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/UIEvent.h"

namespace nw {

using namespace panel_controls;

// ---- PanelToggle ------------------------------------------------------------------------------

PanelToggle::PanelToggle(PanelBinding<bool> isOn, QWidget* parent) : QWidget(parent), isOn_(std::move(isOn)) {
    setFixedSize(36, 16);
    setWindowDragBlocker(this);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName("toggle");
    updateAccessibleValue();
}

// "on" or "off" from the first moment, and after every change the toggle sees.
void PanelToggle::updateAccessibleValue() { setAccessibleDescription(isOn_.get && isOn_.get() ? "on" : "off"); }

// The new binding may hold another value, so the description and the picture are both read anew.
void PanelToggle::setBinding(PanelBinding<bool> isOn) {
    isOn_ = std::move(isOn);
    updateAccessibleValue();
    update();
}

void PanelToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isOn_.get && isOn_.get();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? panelAccentNow() : withAlpha(panelLabelColor(), 0.15));
    p.drawRoundedRect(QRectF(0, 0, 36, 16), 8, 8);
    // The knob is 21 x 13 with a margin of 1.5, so it starts at x = 1.5 when off and at 36 - 1.5 -
    // 21 = 13.5 when on.
    const QRectF knob(on ? 36 - 1.5 - 21 : 1.5, 1.5, 21, 13);
    p.setBrush(QColor(0, 0, 0, 64));
    p.drawRoundedRect(knob.translated(0, 0.5), 6.5, 6.5);
    p.setBrush(Qt::white);
    p.drawRoundedRect(knob, 6.5, 6.5);
    if (hasFocus()) {
        // A white line inside the ring parts it from the switch: on the accent of a switch that is
        // on, the ring alone would not show.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1));
        p.drawRoundedRect(QRectF(0, 0, 36, 16).adjusted(2.5, 2.5, -2.5, -2.5), 5.5, 5.5);
    }
    // Ended by hand before the focus ring: Qt allows one active painter on a widget at a time, and
    // this one would otherwise live until the function returns.
    p.end();
    platform::paintFocusRingIfFocused(*this);
}

// The state is read back after the write, not assumed: if the setter declines the change,
// description and picture keep the old state. Without a getter the switch counts as off, so a flip
// asks for true.
void PanelToggle::flip() {
    if (isOn_.set) isOn_.set(!(isOn_.get && isOn_.get()));
    updateAccessibleValue();
    update();
}

void PanelToggle::mouseReleaseEvent(QMouseEvent* e) {
    // The release decides, so a press can be taken back by moving off the switch before letting
    // go.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    flip();
}

// Space flips the switch as a click does (repeats of a held key do not flip it back and forth).
void PanelToggle::keyPressEvent(QKeyEvent* e) {
    // Only these four stop the key; other modifier bits, such as the keypad's, are masked out.
    const auto plain = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (e->key() != Qt::Key_Space || plain) return QWidget::keyPressEvent(e);
    // A repeat changes nothing but is still accepted below, so a held Space does not travel on to
    // the parent.
    if (!e->isAutoRepeat()) flip();
    e->accept();
}

// ---- PanelSlider ------------------------------------------------------------------------------

PanelSlider::PanelSlider(PanelBinding<double> value, ClosedRange range, bool isActive, bool showsTicks, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), range_(range), isActive_(isActive), showsTicks_(showsTicks) {
    setFixedHeight(int(kSliderHeight));
    setMinimumWidth(1);
    setWindowDragBlocker(this);
    setFocusPolicy(Qt::TabFocus);
}

void PanelSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = width(), midY = height() / 2.0;
    // Left edge of the knob. At width 120 and half the range the travel is 100, so x = 50 and the
    // knob's centre is at 60.
    const double x = sliderKnobOffset(value_.get ? value_.get() : range_.lower, range_, w);
    p.setBrush(qt(panelSliderTrack()));
    p.drawRoundedRect(QRectF(0, midY - kSliderTrackHeight / 2, w, kSliderTrackHeight), 2, 2);
    if (showsTicks_) {
        p.setBrush(qt(panelSliderTick()));
        // The ticks span the travel of the knob's centre, not the whole track: at width 120 they
        // stand at 10, 20 ... 110, and the centre lands on one at each tenth of the range.
        const double first = kSliderKnobWidth / 2, span = std::max(0.0, w - kSliderKnobWidth);
        for (int i = 0; i <= 10; ++i) p.drawEllipse(QPointF(first + span * i / 10.0, midY), 1, 1);
    }
    p.setBrush(isActive_ ? panelAccentIn(*this) : withAlpha(panelLabelColor(), 0.25));
    // Reaches to the knob's centre. It is painted after the ticks and covers those already passed,
    // and before the knob, which hides its end.
    p.drawRoundedRect(QRectF(0, midY - kSliderTrackHeight / 2, x + kSliderKnobWidth / 2, kSliderTrackHeight), 2, 2);
    const QRectF knob(x, midY - kSliderKnobHeight / 2, kSliderKnobWidth, kSliderKnobHeight);
    p.setBrush(QColor(0, 0, 0, 64));
    p.drawRoundedRect(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), 8, 8);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 15), 0.5));
    p.drawRoundedRect(knob.adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    p.end();
    platform::paintFocusRingIfFocused(*this);
}

// During a drag x may lie outside the widget; sliderValueAt() holds the result at the ends of the
// range. The repaint asks the getter again, so the knob shows what was really stored.
void PanelSlider::writeAt(double x) {
    if (value_.set) value_.set(sliderValueAt(x, range_, width()));
    update();
}

// The primary button only: a secondary click (a section's context menu) leaves the value alone.
void PanelSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) writeAt(e->position().x());
}
void PanelSlider::mouseMoveEvent(QMouseEvent* e) {
    // A move event names no button of its own, so the held ones are read from buttons(), unlike in
    // the press above.
    if (e->buttons() & Qt::LeftButton) writeAt(e->position().x());
}

// The keys write the binding as a drag does, through the same setter.
void PanelSlider::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const double now = value_.get ? value_.get() : range_.lower;
    // With a modifier held, no step is looked up and the key goes to the base class, which leaves
    // it to the parent.
    const auto next = mods ? std::nullopt
                           : platform::sliderValueForKey(now, range_.lower, range_.upper,
                                                         platform::virtualKeyCodeForQtKey(e->key()), keySteps_);
    if (!next) return QWidget::keyPressEvent(e);
    e->accept();
    // A key that does not change the value is still consumed, but the setter is not called for it.
    if (*next != now && value_.set) value_.set(*next);
    update();
}

// ---- SectionRow -------------------------------------------------------------------------------

SectionRow::SectionRow(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    // The 24 pt of the body plus 4 pt above and below it, as in bodyRect().
    setFixedHeight(32);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// Painting, tool tip and click all use this rectangle. It is empty while the pointer is away or
// when there is no handler, and an empty rectangle contains no point, so a button that is not
// drawn cannot be hit. In a free-standing row 300 wide it covers x = 255 to 269, which leaves 6 pt
// to the chevron at 275.
QRectF SectionRow::detachButtonRect() const {
    if (!hovered_ || !config_.onDetach) return {};
    const double inset = config_.isInCard ? 0 : 5;
    const double right = width() - inset - 6 - 14 - 6;
    return {right - 14, 9, 14, 14};
}

QRectF SectionRow::bodyRect() const {
    const double inset = config_.isInCard ? 0 : 5;
    return {inset, 4, width() - 2 * inset, 24};
}

void SectionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect();
    // Inside a card the row paints no background, and its body takes the full width.
    if (!config_.isInCard) {
        const auto fill = config_.isExpanded ? panelDynamicColor(0.16, 0.06) : panelDynamicColor(0.11, 0.04);
        p.setPen(Qt::NoPen);
        p.setBrush(qt(fill));
        p.drawRoundedRect(body, 8, 8);
    }
    const QColor text = qt(panelPrimaryText());
    const QColor secondary = qt(platform::Color::secondaryLabelColor());
    double x = body.left() + 8;
    drawPanelSymbol(p, std::string(iconName(config_.section)), QRectF(x, body.top() + 4, 18, 16), 11, text);
    x += 18 + 6;
    p.setPen(text);
    p.setFont(panelSectionTitleFont());
    // The length is passed along because a string_view does not promise a closing zero.
    drawPanelText(p, QRectF(x, body.top(), body.right() - x, 24), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromUtf8(title(config_.section).data(), int(title(config_.section).size())));
    const QRectF trailing(body.right() - 6 - 14, body.top() + 5, 14, 14);
    if (config_.trailingSymbol)
        drawPanelSymbol(p, *config_.trailingSymbol, trailing, 9, secondary);
    else
        drawPanelSymbol(p, "chevron.down", trailing, 9, secondary, platform::FontWeight::medium,
                        config_.isExpanded ? 0 : -90);
    const QRectF detach = detachButtonRect();
    if (!detach.isEmpty()) drawPanelSymbol(p, "arrow.up.right", detach, 9, secondary);
}

// The tool tip belongs to the detach button alone: resting on the title or the chevron says
// nothing about detaching.
bool SectionRow::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QWidget::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    // Rounded outwards to whole pixels. Qt also gets this rectangle with the tip, so the tip goes
    // away when the pointer leaves the button, though it may still be on the row.
    const QRect button = detachButtonRect().toAlignedRect();
    if (button.contains(help->pos()))
        QToolTip::showText(help->globalPos(), "Detach section into its own window", this, button);
    else
        QToolTip::hideText();
    // The tool tip event is finished here in both cases, so the base class does not handle it as
    // well.
    return true;
}

void SectionRow::enterEvent(QEnterEvent*) {
    // The repaint is what makes the detach button appear, as its rectangle depends on this flag.
    hovered_ = true;
    update();
}

void SectionRow::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void SectionRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressedAt_ = e->globalPosition();
    // The base class ignores the press, which lets it travel on to the parent widget.
    QWidget::mousePressEvent(e);
}

// The row's body takes the clicks; the space around it (4 pt above and below, 5 pt at the sides
// of a free-standing row) belongs to the gaps between sections. A press that the pointer carried
// away on the screen dragged the panel window (which the row then rode along with): its release
// is no click.
void SectionRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !bodyRect().contains(e->position())) return;
    // Taken out as it is read, so one press gives at most one click, and a release without a
    // recorded press gives none.
    const auto pressedAt = std::exchange(pressedAt_, std::nullopt);
    if (!pressedAt || QLineF(*pressedAt, e->globalPosition()).length() > kClickSlop) return;
    // Tested before the tap, because the button lies within the body: a click on it must not count
    // as a tap on the row too.
    if (detachButtonRect().contains(e->position())) {
        if (config_.onDetach) config_.onDetach();
        return;
    }
    if (config_.onTap) config_.onTap();
}

void SectionRow::contextMenuEvent(QContextMenuEvent* e) {
    if (config_.onContextMenu) config_.onContextMenu();
    // Accepted with or without a handler, so the request does not go on to the widgets behind the
    // row.
    e->accept();
}

// ---- AlgorithmToggleButton --------------------------------------------------------------------

AlgorithmToggleButton::AlgorithmToggleButton(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    setFixedSize(sizeHint());
    setWindowDragBlocker(this);
    setFocusPolicy(Qt::NoFocus);
    // Decided once: a tile has either emptyGesture_ or gesture_, and the mouse handlers below pass
    // events to whichever exists. An empty slot knows only tap and hold, since it has no strength
    // to drag.
    if (isEmptySlot()) {
        setToolTip("Right-click or hold: choose algorithm");
        // A click asks the owner to switch the slot on; an owner with a default algorithm for the
        // slot fills it, the others leave it empty.
        emptyGesture_ = std::make_unique<TapAndLongPress>(
            [this] {
                if (config_.isActive.set) config_.isActive.set(!(config_.isActive.get && config_.isActive.get()));
            },
            config_.onLongPress);
    } else {
        setToolTip(QString::fromStdString(config_.label));
        // A filled slot calls the getters and setters of both bindings without testing them, so
        // the owner has to supply all four. The setters are wrapped to repaint the tile after each
        // change made by the gesture.
        gesture_ = std::make_unique<AlgorithmToggleGesture>(AlgorithmToggleGesture::Bindings{
            config_.isActive.get, [this](bool v) { config_.isActive.set(v); update(); }, config_.sliderValue.get,
            [this](double v) { config_.sliderValue.set(v); update(); }, config_.onLongPress});
    }
}

void AlgorithmToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // From top to bottom: the tile at 0 to 28, the strength bar at 30 to 32 and the caption at 34
    // to 48, each centred across the width.
    const QRectF tile((width() - 28) / 2.0, 0, 28, 28);
    if (isEmptySlot()) {
        QPen dashed(withAlpha(panelLabelColor(), 0.15), 1, Qt::CustomDashLine);
        dashed.setDashPattern({3, 2});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        drawPanelSymbol(p, "plus", tile, 13, qt(panelSecondaryText()));
    } else {
        const bool active = config_.isActive.get();
        p.setPen(Qt::NoPen);
        p.setBrush(active ? panelAccentNow() : qt(panelTileFill()));
        p.drawRoundedRect(tile, 6, 6);
        // Its left edge at half its height, against the card around it.
        if (active) notePanelShape(p, QRectF(tile.left() - 3, tile.center().y() - 4, 6, 8), "active tile's edge");
        const QColor tint = active ? panelOnAccentNow() : qt(panelTileIcon());
        // The asset name wins if both are given. Without one the symbol name is read unchecked, so
        // a filled slot needs at least one of them.
        const std::string name = config_.assetName ? *config_.assetName : *config_.symbolName;
        drawPanelSymbol(p, name, tile, config_.assetName ? 22 : 13, tint);
        const QRectF track((width() - 20) / 2.0, 30, 20, 2);
        p.setBrush(withAlpha(panelLabelColor(), 0.12));
        p.drawRoundedRect(track, 1, 1);
        p.setBrush(active ? panelAccentNow() : withAlpha(panelLabelColor(), 0.35));
        // A strength of 0.75 gives 15 of the track's 20 pt. The bar never gets shorter than 2 pt,
        // so a mark remains even at 0.
        const QRectF bar(track.left(), track.top(), std::max(20 * config_.sliderValue.get(), 2.0), 2);
        p.drawRoundedRect(bar, 1, 1);
        if (active) notePanelShape(p, bar.adjusted(0, -2, 0, 2), "strength bar");
    }
    p.setPen(qt(panelSecondaryText()));
    p.setFont(panelCaptionFont());
    drawPanelText(p, QRectF(0, 34, width(), 14), Qt::AlignCenter, QString::fromStdString(config_.caption));
}

void AlgorithmToggleButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressPoint_ = e->position();
    // The press itself is reported as a move of zero. This starts the long-press timer; a pointer
    // held quite still sends no move event that could start it.
    if (gesture_) gesture_->changed({0, 0});
    if (emptyGesture_) emptyGesture_->changed({0, 0});
}

void AlgorithmToggleButton::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // The gestures expect the whole distance from the press point, not the step since the last
    // event.
    const QPointF d = e->position() - pressPoint_;
    if (gesture_) gesture_->changed({d.x(), d.y()});
    if (emptyGesture_) emptyGesture_->changed({d.x(), d.y()});
}

void AlgorithmToggleButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF d = e->position() - pressPoint_;
    // Passed on even if the pointer has left the tile: the gesture judges by distance whether this
    // was a click, and it needs the call to stop its timer and be ready for the next press.
    if (gesture_) gesture_->ended({d.x(), d.y()});
    if (emptyGesture_) emptyGesture_->ended({d.x(), d.y()});
}

}  // namespace nw
