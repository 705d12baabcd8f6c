#include "panel/controls/PanelNumberField.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "panel/controls/LongPress.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"

namespace nw {

using namespace panel_controls;

namespace {
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\n\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\n\r") - b + 1);
}
}  // namespace

PanelNumberField::PanelNumberField(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    setFixedHeight(22);
    setWindowDragBlocker(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 5, 0);
    row->setSpacing(config_.prefix || config_.prefixIcon ? 6 : 0);
    if (config_.prefixIcon) {
        row->addWidget(new BoxGlyph(*config_.prefixIcon, 12, 1, this));
    } else if (config_.prefix) {
        auto* label = new QLabel(QString::fromStdString(*config_.prefix), this);
        label->setFont(panelValueFont());
        setTokenStyleSheet(label, [] { return tokenColorCss(panelSecondaryText()); });
        row->addWidget(label);
    }
    edit_ = new QLineEdit(QString::fromStdString(config_.modelText), this);
    edit_->setFrame(false);
    edit_->setFont(panelValueFont());
    setEditColor(panelSecondaryText());
    edit_->installEventFilter(this);
    row->addWidget(edit_);
    QObject::connect(edit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        edited_ = true;
        const auto filtered = filterNumberText(typed.toStdString(), config_.allowsDecimal, config_.allowsNegative);
        if (filtered != typed.toStdString()) {
            const int caret = edit_->cursorPosition() - int(typed.size() - filtered.size());
            edit_->setText(QString::fromStdString(filtered));
            edit_->setCursorPosition(std::max(0, caret));
        }
    });
    // Return commits, as the program's other fields do: the committed value shows selected, so
    // that the next digit typed begins a new number instead of adding to it. The field keeps the
    // keyboard (giving it back to the program in front would race a click on the next field).
    QObject::connect(edit_, &QLineEdit::returnPressed, this, [this] {
        commit();
        edit_->selectAll();
    });
    layer_ = new QWidget(this);
    layer_->setCursor(Qt::SizeHorCursor);
    layer_->installEventFilter(this);
    updateLayer();
}

PanelNumberField::~PanelNumberField() { edit_->removeEventFilter(this); }

void PanelNumberField::setModelText(const std::string& text) {
    config_.modelText = text;
    if (!edit_->hasFocus()) edit_->setText(QString::fromStdString(text));
}

std::string PanelNumberField::text() const { return edit_->text().toStdString(); }

bool PanelNumberField::hasScrubLayer() const { return !layer_->isHidden(); }

void PanelNumberField::updateLayer() {
    const bool scrubbable = config_.scrubBase && config_.scrubBase().has_value();
    layer_->setVisible(scrubbable && !edit_->hasFocus());
    layer_->setGeometry(rect());
    layer_->raise();
}

void PanelNumberField::resizeEvent(QResizeEvent*) { updateLayer(); }

void PanelNumberField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawPanelFieldBackground(p, QRectF(rect()));
}

void PanelNumberField::commit() {
    edited_ = false;
    if (!config_.onCommit) return;
    // The answer is the owner's value as it now stands.
    config_.modelText = config_.onCommit(trimmed(edit_->text().toStdString()));
    edit_->setText(QString::fromStdString(config_.modelText));
}

void PanelNumberField::scrubPressed() { pressed_ = true; }

void PanelNumberField::scrubMoved(double tx, double ty, platform::ModifierFlags flags) {
    if (!pressed_) return;
    if (!scrub_) {
        if (distance({tx, ty}) < Scrub::kStartDistance) return;
        scrub_ = std::make_unique<Scrub>(config_.scrubBase ? config_.scrubBase().value_or(0) : 0, config_.scrubRange);
        if (config_.onFocusChange) config_.onFocusChange(true);
    }
    const double whole = scrub_->move(tx, flags);
    if (config_.onScrub) config_.onScrub(whole);
}

void PanelNumberField::scrubReleased(double tx, double ty) {
    if (!pressed_) return;
    pressed_ = false;
    if (!scrub_) {
        if (distance({tx, ty}) < Scrub::kStartDistance) {
            // A tap: editing begins.
            edit_->setFocus(Qt::MouseFocusReason);
            updateLayer();
        }
        return;
    }
    scrub_.reset();
    if (config_.onFocusChange) config_.onFocusChange(false);
    if (config_.onScrubEnded) config_.onScrubEnded();
}

void PanelNumberField::setEditColor(const platform::Color& color) {
    setTokenStyleSheet(edit_, [color] { return "background: transparent; " + tokenColorCss(color); });
}

bool PanelNumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape takes back what was typed and ends the editing: the owner's value shows
            // again, nothing is committed, and the panel gives the keyboard back to the program in
            // front (after Return the field keeps it; this is the way to let it go).
            edited_ = false;
            edit_->setText(QString::fromStdString(config_.modelText));
            edit_->clearFocus();
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            setEditColor(panelAccent());
            edited_ = false;
            if (config_.onFocusChange) config_.onFocusChange(true);
            updateLayer();
        } else if (event->type() == QEvent::FocusOut) {
            setEditColor(panelSecondaryText());
            if (config_.onFocusChange) config_.onFocusChange(false);
            // Only what was typed since the focus came or Return was pressed: committing the shown
            // text again would store its rounding (an angle shown as 33.33 for 33.3333). Untyped,
            // the field shows what the owner holds now (its changes waited while the field had the
            // focus).
            if (edited_) commit();
            else edit_->setText(QString::fromStdString(config_.modelText));
            updateLayer();
        }
        return false;
    }
    if (watched == layer_) {
        switch (event->type()) {
        // The primary button scrubs or taps; the others leave the field as it is.
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return true;
            pressAt_ = me->position();
            scrubPressed();
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPointF d = me->position() - pressAt_;
            scrubMoved(d.x(), d.y(), platform::modifierFlagsForQtModifiers(int(me->modifiers())));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return true;
            const QPointF d = me->position() - pressAt_;
            scrubReleased(d.x(), d.y());
            return true;
        }
        default: return false;
        }
    }
    return false;
}

IntDragField::IntDragField(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    PanelNumberField::Config f;
    f.modelText = display(config_.value.get());
    f.scrubBase = [this] { return std::optional<double>(double(config_.value.get())); };
    f.scrubRange = {double(config_.range.lower), double(config_.range.upper)};
    f.allowsNegative = config_.range.lower < 0;
    f.onCommit = [this](const std::string& typed) {
        const auto v = commitInteger(typed, config_.range);
        if (!v) return display(config_.value.get());
        config_.value.set(*v);
        if (config_.onValueChanged) config_.onValueChanged(*v, false);
        // What the owner holds after taking the value (it may have adjusted it).
        return display(config_.value.get());
    };
    f.onScrub = [this](double whole) {
        const std::int64_t v = config_.range.clamp(std::int64_t(whole));
        if (v == config_.value.get()) return;
        config_.value.set(v);
        if (config_.onValueChanged) config_.onValueChanged(v, true);
        field_->setModelText(display(v));
    };
    f.onScrubEnded = [this] {
        if (config_.onValueChanged) config_.onValueChanged(config_.value.get(), false);
    };
    f.prefix = config_.prefix;
    f.prefixIcon = config_.prefixIcon;
    field_ = new PanelNumberField(std::move(f), this);
    row->addWidget(field_);
}

std::string IntDragField::display(std::int64_t v) const {
    return config_.displayText ? config_.displayText(v) : std::to_string(v);
}

void IntDragField::refresh() { field_->setModelText(display(config_.value.get())); }

void IntDragField::setRange(IntRange range) {
    config_.range = range;
    field_->setScrubRange({double(range.lower), double(range.upper)});
    field_->setAllowsNegative(range.lower < 0);
    refresh();
}

}  // namespace nw
