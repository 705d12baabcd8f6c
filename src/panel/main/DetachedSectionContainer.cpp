/*
 * Draws a detached section as a rounded frame with a title bar, a separator and the scrolled
 * content, and tells its owner when the height it would like has changed. That height comes from
 * sizeHint: folding, layout requests to the container and layout requests to the content all store
 * it in reportedHeight_ and then call onHeightChanged_. Scrolling runs in a loop: the panel's
 * scrollbar moves the scroll area's bar, whose signals refresh the panel's scrollbar. Without
 * content there is neither a scroll area nor a scrollbar.
 */
#include "panel/main/DetachedSectionContainer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/SymbolButton.h"
#include "panel/main/PanelScrollbar.h"
#include "platform/ui/WidgetEffects.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace {

class TitleIcon final : public QWidget {
public:
    TitleIcon(FeatureSection s, QWidget* parent) : QWidget(parent), section_(s) { setFixedSize(14, 14); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawPanelSymbol(p, std::string(iconName(section_)), QRectF(rect()), 11, qt(platform::Color::labelColor()),
                        platform::FontWeight::regular);
    }

private:
    FeatureSection section_;
};

// Five pixels, the line, five pixels: 11 in all, which sizeHint counts. At the container's inner
// width of 230 the line runs from x 8 to 222.
class TitleSeparator final : public QWidget {
public:
    explicit TitleSeparator(QWidget* parent) : QWidget(parent) { setFixedHeight(11); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(8, 5, width() - 16, 1), qt(panelStroke()));
    }
};

SymbolButton::Look titleButton(const char* symbol, double degrees = 0) {
    SymbolButton::Look look;
    look.symbol = symbol;
    look.tint = platform::Color::secondaryLabelColor();
    look.degrees = degrees;
    return look;
}

}  // namespace

DetachedSectionContainer::DetachedSectionContainer(FeatureSection section, std::function<void()> onPin,
                                                   std::function<void()> onHeightChanged, QWidget* content,
                                                   SettingsStore& settings, QWidget* parent)
    : QWidget(parent), section_(section), onHeightChanged_(std::move(onHeightChanged)), settings_(settings),
      content_(content) {
    setFixedWidth(240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(0);
    titleBar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(titleBar_);
    bar->setContentsMargins(10, 8, 10, 8);
    bar->setSpacing(6);
    bar->addWidget(new TitleIcon(section, titleBar_));
    // The size goes along with the data, so the title need not end in a null byte.
    auto* name = new QLabel(QString::fromUtf8(title(section).data(), int(title(section).size())), titleBar_);
    name->setFont(panelSectionTitleFont());
    bar->addWidget(name);
    bar->addStretch(1);
    pin_ = new SymbolButton(titleButton("xmark"), std::move(onPin), titleBar_);
    pin_->setToolTip("Return section to the main panel");
    bar->addWidget(pin_);
    fold_ = new SymbolButton(titleButton("chevron.down"), [this] { setCollapsed(!isCollapsed_); }, titleBar_);
    fold_->setToolTip("Collapse section (stays detached)");
    bar->addWidget(fold_);
    column->addWidget(titleBar_);
    separator_ = new TitleSeparator(this);
    column->addWidget(separator_);
    if (content_) {
        scroll_ = makePanelScrollArea(this);
        // setWidget makes the content a child of the scroll area and turns its background fill on,
        // so the fill can be switched off only after this call.
        scroll_->setWidget(content_);
        content_->setAutoFillBackground(false);
        setWindowDragBlocker(content_);
        // The content asking for another height reaches the window through this container.
        content_->installEventFilter(this);
        column->addWidget(scroll_);
        // Positions come as fractions while Qt's bar takes whole pixels: 41.6 becomes 42. The bar
        // clamps a value outside its range.
        scrollbar_ = new PanelScrollbar(
            [this](double y) { scroll_->verticalScrollBar()->setValue(int(std::lround(y))); }, this);
        connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateScrollbar(); });
        // The range changes with the height of the content or of the visible part, even while the
        // position stays put, so both signals are needed.
        connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateScrollbar(); });
        updateScrollbar();
    }
    powerObserver_ = settings_.powerEnabledProperty().subscribe([this](const bool&, const bool&) { updatePower(); });
    updatePower();
    // The starting height counts as reported, so the first layout request calls back only for a
    // real difference.
    reportedHeight_ = sizeHint().height();
}

DetachedSectionContainer::~DetachedSectionContainer() = default;

// Grey only while the power is off; without the effect Qt draws the content directly.
void DetachedSectionContainer::updatePower() {
    setPanelPoweredOff(!settings_.powerEnabled());
    platform::setWidgetSaturation(*this, settings_.powerEnabled() ? 1.0 : 0.0);
}

// The flag changes before the rest because updateScrollbar and sizeHint read it. With a title bar
// hint of 34 and content of 200, folding takes sizeHint from 10 + 34 + 11 + 200 = 255 to 44.
void DetachedSectionContainer::setCollapsed(bool collapsed) {
    if (collapsed == isCollapsed_) return;
    isCollapsed_ = collapsed;
    separator_->setVisible(!collapsed);
    if (scroll_) scroll_->setVisible(!collapsed);
    updateScrollbar();
    auto look = fold_->look();
    look.degrees = collapsed ? -90 : 0;
    fold_->setLook(look);
    adjustSize();
    // Stored before the callback, so that layout requests caused by hiding or showing the parts
    // find this height already reported and don't call back a second time.
    reportedHeight_ = sizeHint().height();
    if (onHeightChanged_) onHeightChanged_();
}

// The content asks for another height (a row added to a list, a slot's strength row shown): the
// window follows, as it does when the content is folded.
bool DetachedSectionContainer::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) reportHeightIfChanged();
    return handled;
}

bool DetachedSectionContainer::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area stands between the content and this container's layout, so the content's
    // request doesn't climb to event() and has to be caught here. It is passed on, not consumed.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) reportHeightIfChanged();
    return QWidget::eventFilter(watched, event);
}

void DetachedSectionContainer::reportHeightIfChanged() {
    const int height = sizeHint().height();
    if (height == reportedHeight_) return;
    reportedHeight_ = height;
    if (onHeightChanged_) onHeightChanged_();
}

void DetachedSectionContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateScrollbar();
}

// Over the frame's right edge, beside the content, as tall as the scrolled part.
void DetachedSectionContainer::updateScrollbar() {
    // The scrollbar is made last, after the scroll area and only for content that isn't null, so
    // this one test covers scroll_ and content_ below too.
    if (!scrollbar_) return;
    const auto* bar = scroll_->verticalScrollBar();
    const PanelScrollMetrics m{double(bar->value()), double(content_->height()), double(scroll_->viewport()->height())};
    const QRect area = scroll_->geometry();
    scrollbar_->setGeometry(width() - int(panel_scrollbar::kBarWidth), area.top(), int(panel_scrollbar::kBarWidth),
                            area.height());
    scrollbar_->setMetrics(m);
    scrollbar_->setVisible(!isCollapsed_ && panel_scrollbar::isShown(m));
    scrollbar_->raise();
}

QSize DetachedSectionContainer::sizeHint() const {
    // The 10 is the column's top and bottom margins of 5. The content's own hint is used, not the
    // scroll area's, so the result doesn't shrink with the window.
    int h = 10 + titleBar_->sizeHint().height();
    if (!isCollapsed_) h += separator_->height() + (content_ ? content_->sizeHint().height() : 0);
    return {240, h};
}

void DetachedSectionContainer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qt(platform::Color::regularMaterial()));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setBrush(qt(panelCardFill()));
    // The inset of 5 matches the column's margins, so the card lies right behind the title bar and
    // the content.
    p.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 8, 8);
}

}  // namespace nw
