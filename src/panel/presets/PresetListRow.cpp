#include "panel/presets/PresetListRow.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/SymbolButton.h"
#include "platform/ui/PlainText.h"

namespace nw {

using platform::Color;

namespace {



// Distance the pointer moves with the button down before a press becomes a drag, in points.
constexpr int kDragThreshold = 3;

// The title on one line: a name longer than the row ends in an ellipsis, not cut inside a letter,
// and the line breaks of a name (one pasted, or from a preset file) show as spaces. text() stays
// the whole name.
class TitleLabel final : public QLabel {
public:
    explicit TitleLabel(QWidget* parent) : QLabel(parent) {}
    QString shownText() const {
        QString line = text();
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        // The last one would make the elision take the text as several lengths to choose from.
        for (const char16_t lineBreak : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029', u'\u009c'})
            line.replace(QChar(lineBreak), QLatin1Char(' '));
        return fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, contentsRect().width()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Set apart from the direction of the row: an override in a name never turns the ellipsis.
        style()->drawItemText(&p, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                              platform::isolatedName(shownText()), foregroundRole());
    }
};

// The selected row's marker: a check mark, or a dot once the settings differ from the preset.
class MarkerView final : public QWidget {
public:
    explicit MarkerView(QWidget* parent) : QWidget(parent) { setFixedWidth(12); }
    void setSymbol(std::string symbol) {
        if (symbol == symbol_) return;
        symbol_ = std::move(symbol);
        update();
    }
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (symbol_.empty()) return;
        QPainter p(this);
        const bool dot = symbol_ == "circle.fill";
        drawPanelSymbol(p, symbol_, QRectF(rect()), dot ? 6 : 10, dot ? qt(Color::secondaryLabelColor()) : panelLabelColor(),
                        platform::FontWeight::bold);
    }

private:
    std::string symbol_;
};

// The inline name field: Return commits, Escape cancels, losing the focus commits.
class NameField final : public QLineEdit {
public:
    NameField(const PresetListRow::Actions& actions, QWidget* parent) : QLineEdit(parent), actions_(actions) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            if (const auto cancel = actions_.cancel) cancel();
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (const auto commit = actions_.commit) commit();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // The name shown is replaced by what is typed, however late the window system hands the
        // panel the keyboard; a click places the caret instead.
        if (e->reason() != Qt::MouseFocusReason && !isModified()) selectAll();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (const auto focusLost = actions_.focusLost) focusLost();
    }

private:
    const PresetListRow::Actions& actions_;
};

SymbolButton* trailingButton(const char* symbol, std::function<void()> action, QWidget* parent) {
    SymbolButton::Look look;
    look.symbol = symbol;
    look.pointSize = 9;
    look.weight = platform::FontWeight::bold;
    look.tint = panelSecondaryText();
    look.frame = {14, 14};
    auto* b = new SymbolButton(look, std::move(action), parent);
    b->hide();
    return b;
}

}  // namespace

PresetListRow::PresetListRow(Kind kind, platform::Uuid id, Actions actions, QWidget* parent)
    : QWidget(parent), kind_(kind), id_(id), actions_(std::move(actions)) {
    setFixedHeight(kHeight);
    setAcceptDrops(true);
    setWindowDragBlocker(this);
    auto* h = new QHBoxLayout(this);
    h->setSpacing(6);
    // Every action goes through actions_, which dispose() empties.
    auto call = [this](std::function<void()> Actions::*member) {
        return [this, member] { run(member); };
    };
    if (kind_ == Kind::preset) {
        marker_ = new MarkerView(this);
        h->addWidget(marker_);
    } else {
        SymbolButton::Look look;
        look.symbol = "chevron.down";
        look.pointSize = 8;
        look.weight = platform::FontWeight::bold;
        look.tint = panelSecondaryText();
        // 12 points of glyph and the 8 points of padding before it are all hit area: the area
        // starts at the header's background edge, the glyph 8 points in.
        look.frame = {20, kHeight};
        look.padding = {8, 0, 0, 0};
        chevron_ = new SymbolButton(look, call(&Actions::toggle), this);
        h->addWidget(chevron_);
    }
    title_ = new TitleLabel(this);
    title_->setFont(kind_ == Kind::preset ? panelBodyFont() : panelLabelFont());
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(10);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(title_, 1);
    // The name field is made when the row is first renamed: long lists build quickly.
    save_ = trailingButton("arrow.triangle.2.circlepath", call(&Actions::saveSettings), this);
    save_->setToolTip("Save current settings to this preset");
    rename_ = trailingButton("pencil", call(&Actions::rename), this);
    remove_ = trailingButton("xmark", call(&Actions::remove), this);
    confirm_ = trailingButton("checkmark.circle", call(&Actions::commit), this);
    for (auto* b : {save_, rename_, remove_, confirm_}) h->addWidget(b);
    setMouseTracking(false);
}

void PresetListRow::dispose() {
    actions_ = Actions{};
    hide();
    deleteLater();
}

void PresetListRow::dispose(QWidget* holder) {
    actions_ = Actions{};
    setParent(holder);
}

QString PresetListRow::shownTitle() const { return static_cast<const TitleLabel*>(title_)->shownText(); }

std::string PresetListRow::markerSymbol() const {
    return marker_ ? static_cast<MarkerView*>(marker_)->symbol() : std::string();
}

void PresetListRow::setLook(const Look& look, const std::string& editingName) {
    const bool startsEditing = look.editing && (!lookSet_ || !look_.editing);
    const bool wasEditing = lookSet_ && look_.editing;
    look_ = look;
    lookSet_ = true;
    const int leading = leadingInset() + (kind_ == Kind::groupHeader ? 0 : 8);
    layout()->setContentsMargins(leading, 0, kTrailingInset + 8, 0);

    if (marker_) {
        auto* m = static_cast<MarkerView*>(marker_);
        m->setSymbol(!look.selected ? "" : look.modified ? "circle.fill" : "checkmark");
        m->setToolTip(!look.selected ? QString()
                      : look.modified ? QString("Modified, not saved to this preset")
                                      : QString("Active preset"));
    }
    if (chevron_) {
        auto l = chevron_->look();
        l.degrees = look.collapsed ? -90 : 0;
        chevron_->setLook(l);
    }
    title_->setText(look.title);
    title_->setVisible(!look.editing);
    if (look.editing) renameField();
    // Before the field hides: hiding the focused field would hand the focus on to the panel's next
    // field (a number), which would then keep the keyboard from the program in front.
    if (wasEditing && !look.editing && field_ && field_->hasFocus()) field_->clearFocus();
    if (field_) field_->setVisible(look.editing);
    const bool hoverButtons = !look.editing && look.hovered;
    save_->setVisible(hoverButtons && kind_ == Kind::preset && look.modified);
    rename_->setVisible(hoverButtons);
    remove_->setVisible(hoverButtons);
    confirm_->setVisible(look.editing);
    if (startsEditing) {
        field_->setText(QString::fromStdString(editingName));
        field_->setFocus(Qt::OtherFocusReason);
        if (actions_.fieldShown) actions_.fieldShown();
    }
    update();
}

// The inline name field, made the first time the row's name is edited.
void PresetListRow::renameField() {
    if (field_) return;
    auto* field = new NameField(actions_, this);
    field_ = field;
    field_->setFont(title_->font());
    field_->setPlaceholderText("Name");
    field_->setFrame(false);
    field_->setFixedHeight(18);
    field_->setTextMargins(4, 0, 4, 0);
    // A line field takes 32,767 characters unless told otherwise: a longer name (read from a
    // preset file, or pasted) would be cut at the first key typed into it.
    field_->setMaxLength(std::numeric_limits<int>::max());
    setTokenStyleSheet(field_, [] {
        return "QLineEdit { background: " + withAlpha(panelLabelColor(), 0.08).name(QColor::HexArgb) +
               "; border-radius: 4px; }";
    });
    field_->hide();
    QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (actions_.nameEdited) actions_.nameEdited(text.toStdString());
    });
    auto* h = static_cast<QHBoxLayout*>(layout());
    h->insertWidget(h->indexOf(title_) + 1, field_, 1);
}

void PresetListRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF background = QRectF(rect()).adjusted(leadingInset(), 0, -kTrailingInset, 0);
    const QColor fill =
        kind_ == Kind::groupHeader ? withAlpha(panelLabelColor(), 0.03) : rowFill(look_.selected, look_.hovered);
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(background, 5, 5);
        p.fillPath(path, fill);
    }
    // A preset row's insertion line lies in the gap above it: the list draws it.
    if (look_.dropTarget && kind_ == Kind::groupHeader) groupDropIndicator(p);
}

QColor PresetListRow::rowFill(bool isSelected, bool isHovered) {
    if (isSelected) return withAlpha(panelLabelColor(), 0.06);
    if (isHovered) return withAlpha(panelLabelColor(), 0.04);
    return Qt::transparent;
}

void PresetListRow::groupDropIndicator(QPainter& p) const {
    // An outline around the header: the preset lands inside the folder.
    p.setPen(QPen(panelAccentNow(), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(kLeadingInset + 0.75, 0.75, -kTrailingInset - 0.75, -0.75), 2, 2);
}

void PresetListRow::rowDropIndicator(QPainter& p, double top, double width) {
    QPainterPath line;
    line.addRoundedRect(QRectF(14, top, width - 28, 1.5), 0.75, 0.75);
    p.fillPath(line, panelAccentNow());
}

void PresetListRow::enterEvent(QEnterEvent*) { run(&Actions::hover, true); }

void PresetListRow::leaveEvent(QEvent*) { run(&Actions::hover, false); }

void PresetListRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressed_ = true;
    dragging_ = false;
    pressAt_ = e->globalPosition().toPoint();
}

void PresetListRow::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint at = e->globalPosition().toPoint();
    if (!dragging_) {
        if ((at - pressAt_).manhattanLength() < kDragThreshold) return;
        dragging_ = true;
        run(&Actions::dragBegan, pressAt_);
    }
    run(&Actions::dragMoved, at);
}

void PresetListRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        run(&Actions::dragEnded, e->globalPosition().toPoint());
        return;
    }
    if (rect().contains(e->position().toPoint())) run(&Actions::click);
}

void PresetListRow::contextMenuEvent(QContextMenuEvent*) { run(&Actions::contextMenu); }

void PresetListRow::dragEnterEvent(QDragEnterEvent* e) {
    if (!e->mimeData()->hasText() || !actions_.dropText) return e->ignore();
    e->acceptProposedAction();
    run(&Actions::dropTargeted, true);
}

void PresetListRow::dragMoveEvent(QDragMoveEvent* e) { e->acceptProposedAction(); }

void PresetListRow::dragLeaveEvent(QDragLeaveEvent*) { run(&Actions::dropTargeted, false); }

void PresetListRow::dropEvent(QDropEvent* e) {
    const auto dropText = actions_.dropText;
    const bool performed = dropText && dropText(e->mimeData()->text().toStdString());
    if (performed) e->acceptProposedAction();
    else e->ignore();
}

}  // namespace nw
