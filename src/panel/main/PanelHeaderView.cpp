#include "panel/main/PanelHeaderView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "panel/controls/PanelTokens.h"
#include "panel/controls/SymbolButton.h"
#include "panel/main/PanelHeaderStatus.h"
#include "platform/ui/PlainText.h"

namespace nw {

namespace {

constexpr int kColumnWidth = 240;  // px: the panel's column, in which the header sits

SymbolButton::Look capsule(const std::string& symbol, double pointSize,
                           platform::FontWeight weight = platform::FontWeight::medium) {
    SymbolButton::Look look;
    look.symbol = symbol;
    look.pointSize = pointSize;
    look.weight = weight;
    look.tint = panelPrimaryText();
    look.frame = {24, 24};
    look.fill = panelDynamicColor(0.16, 0.06);
    look.cornerRadius = 12;
    return look;
}

// The suspended line around the name of the program in front, set apart from the line.
QString suspendedLine(const QString& name) {
    return QStringLiteral("Suspended in '") + platform::isolatedName(name) + QStringLiteral("'");
}

SymbolButton::Look small(const std::string& symbol) {
    SymbolButton::Look look;
    look.symbol = symbol;
    look.tint = panelSecondaryText();
    return look;
}
}  // namespace

PanelHeaderView::PanelHeaderView(Inputs in, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(0);
    toggle_ = new PanelToggle(in.isEnabled, this);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(1);
    title_ = new QLabel(in.isDocked ? "Nibwise! V4" : "NW! V4", this);
    title_->setFont(panelHeaderTitleFont());
    setTokenStyleSheet(title_, [] { return tokenColorCss(panelPrimaryText()); });
    title_->setAlignment(Qt::AlignCenter);
    titleBlock->addWidget(title_, 0, Qt::AlignHCenter);
    const auto status = panelHeaderStatus(in.isSuspended, in.suspendedAppName, in.isMinimized, in.hidPhase, in.hidHint,
                                          in.hidHintIsWarning);
    status_ = new QLabel(this);
    platform::showPlainText(*status_);  // it names the program in front
    status_->setText(QString::fromStdString(status.text));
    status_->setFont(panelCaptionFont());
    status_->setAlignment(Qt::AlignCenter);
    statusOrange_ = status.isOrange;
    const bool orange = status.isOrange;
    setTokenStyleSheet(status_, [orange] { return tokenColorCss(orange ? panelWarningText() : panelSecondaryText()); });
    if (status.kind == PanelHeaderStatus::Kind::hint) {
        showsHint_ = true;
        hint_ = QString::fromStdString(status.text);
        status_->setToolTip(hint_);
    }
    wholeStatus_ = QString::fromStdString(status.text);
    status_->setVisible(status.kind != PanelHeaderStatus::Kind::none);
    if (status.kind == PanelHeaderStatus::Kind::suspended) {
        showsSuspendedLine_ = true;
        suspendedAppName_ = in.suspendedAppName;
        status_->setToolTip(suspendedLine(QString::fromStdString(in.suspendedAppName)));
    }
    // The suspended line names the program in front: it takes a line of its own under the row,
    // as wide as the header allows around the title's middle, so that a name shows whole.
    QHBoxLayout* statusRow = nullptr;
    if (showsSuspendedLine_) {
        statusRow = new QHBoxLayout;
        column->addLayout(statusRow);
        statusRow->addWidget(status_, 0, Qt::AlignHCenter);
    } else {
        titleBlock->addWidget(status_, 0, Qt::AlignHCenter);
    }
    row->addLayout(titleBlock);
    row->addStretch(1);

    auto boxed = [this, row](SymbolButton* b, int frameWidth) {
        auto* box = new QWidget(this);
        box->setFixedSize(frameWidth, 24);
        b->setParent(box);
        b->move((frameWidth - b->width()) / 2, 0);
        row->addWidget(box, 0, Qt::AlignVCenter);
    };
    if (in.isMinimized) {
        expand_ = new SymbolButton(capsule("chevron.down", 10, platform::FontWeight::semibold), in.onExpand);
        expand_->setToolTip("Expand");
        boxed(expand_, 38);
    }
    settings_ = new SymbolButton(capsule("NWV4_GearshapeFillSmall", 16), in.onSettings);
    boxed(settings_, 38);
    row->addSpacing(6);
    dock_ = new SymbolButton(small(in.isDocked ? "arrow.up.right" : "arrow.down.left"),
                             in.isDocked ? in.onUndock : in.onPin, this);
    dock_->setToolTip(in.isDocked ? "Undock into a floating window" : "Dock to the last used side");
    row->addWidget(dock_, 0, Qt::AlignVCenter);
    row->addSpacing(2);
    quit_ = new SymbolButton(small("xmark"), in.onQuit, this);
    quit_->setToolTip("Quit Nibwise");
    row->addWidget(quit_, 0, Qt::AlignVCenter);
    setMinimumHeight(24);
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (item->layout() == titleBlock) continue;
        sidesWidth_ += item->spacerItem() && item->expandingDirections() ? 0 : item->sizeHint().width();
    }
    leftWidth_ = toggle_->sizeHint().width();
    sidesWidth_ += row->contentsMargins().left() + row->contentsMargins().right();
    if (statusRow) {
        // Centred under the title, which sits in the middle between the switch and the buttons.
        const int rightWidth = sidesWidth_ - row->contentsMargins().left() - row->contentsMargins().right() - leftWidth_;
        statusRow->setContentsMargins(10 + std::max(0, leftWidth_ - rightWidth), 0,
                                      10 + std::max(0, rightWidth - leftWidth_), 0);
    }
    fitSuspendedLine();
    fitHintLines();
}

QString PanelHeaderView::titleText() const { return title_->text(); }
QString PanelHeaderView::statusText() const {
    if (!status_->isVisibleTo(this)) return {};
    return showsSuspendedLine_ || showsHint_ ? wholeStatus_ : status_->text();
}
QString PanelHeaderView::shownStatusText() const { return status_->isVisibleTo(this) ? status_->text() : QString(); }

void PanelHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitSuspendedLine();
}

// The hint in at most two centred lines as wide as the room between the switch and the buttons;
// what does not fit ends the second line in an ellipsis. The lines are laid out here, so the label
// shows exactly them (a label wrapping on its own picks a narrow width and cuts lines off).
void PanelHeaderView::fitHintLines() {
    if (!showsHint_) return;
    // Fitted once, for the panel's 240 px column, so that the header's height is known from the start.
    const int room = std::max(1, kColumnWidth - sidesWidth_ - 8);
    const QFontMetricsF metrics(status_->font());
    QTextLayout layout(hint_, status_->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a path longer than the room too
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        if (lines.size() == 1) {
            // The second line takes the rest of the text, cut short at its end where it is longer.
            const QString rest = hint_.mid(line.textStart()).trimmed();
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, room);
            lines.push_back(shown);
            widest = std::max(widest, metrics.horizontalAdvance(shown));
            break;
        }
        const QString text = hint_.mid(line.textStart(), line.textLength()).trimmed();
        lines.push_back(text);
        widest = std::max(widest, std::min<double>(room, metrics.horizontalAdvance(text)));
    }
    layout.endLayout();
    status_->setText(lines.join(QLatin1Char('\n')));
    status_->setFixedSize(int(std::ceil(widest)) + 1, status_->sizeHint().height());
}

void PanelHeaderView::fitSuspendedLine() {
    if (!showsSuspendedLine_) return;
    // Under the row, centred under the title; the panel's column is 240 px wide.
    const int rightWidth = sidesWidth_ - 20 - leftWidth_;
    const int room = std::max(0, (width() > 0 ? width() : kColumnWidth) - 20 - std::abs(rightWidth - leftWidth_));
    const QFontMetrics metrics(status_->font());
    const QString before = QStringLiteral("Suspended in '"), after = QStringLiteral("'");
    const int nameRoom = room - metrics.horizontalAdvance(before + after);
    // Whole where it fits, else cut in the middle: the start and the end of a name tell more
    // programs apart than its start alone ("Sketchbook Pro" and "Sketchbook Studio"); the
    // tool-tip holds the whole line.
    const QString name =
        metrics.elidedText(QString::fromStdString(suspendedAppName_), Qt::ElideMiddle, std::max(0, nameRoom));
    status_->setText(suspendedLine(name));
    status_->setMaximumWidth(room);
}

}  // namespace nw
