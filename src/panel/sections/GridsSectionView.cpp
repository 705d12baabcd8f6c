/*
 * Builds the Frame and Grid section once and from then on only brings its widgets up to date.
 * Clicks and edited fields write to the settings store; observation tracking notices the change,
 * scheduleRefresh queues one pass on the main queue, and refresh copies the settings into looks,
 * ranges, menus and visibility. That pass tracks its reads again, which keeps the chain going. Two
 * handler objects watch the same store and save, independently of the display. build has to run
 * before refresh, which uses the widget pointers without checking them.
 */
#include "panel/sections/GridsSectionView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "overlay/CompositionGuide.h"
#include "panel/controls/PanelGlyphs.h"
#include "panel/controls/PanelNumberField.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/PopUpMenuButton.h"
#include "panel/main/PanelSectionViews.h"
#include "panel/sections/FramePersistHandlers.h"
#include "panel/sections/GridNewPersistHandlers.h"
#include "panel/sections/GridStyleGlyph.h"
#include "panel/sections/SectionTile.h"
#include "platform/DispatchQueue.h"
#include "platform/Observable.h"
#include "platform/WindowList.h"
#include "platform/ui/Font.h"

namespace nw {

using panel_controls::IntRange;
using platform::Color;

namespace {

// A grid size chip: its number in the primary text colour, or white on the accent when chosen, in
// a medium weight (the regular 10 pt digits read 4.1:1 on the tile fill at one pixel per point).
SectionTile::Look chipLook(QSize size, bool chosen) {
    auto look = SectionTile::look(size, 3, chosen);
    if (!chosen) look.tint = panelPrimaryText();
    return look;
}
QFont chipFont() {
    QFont f = panelValueFont();
    f.setWeight(QFont::DemiBold);
    return f;
}

// Shared by the labels of all rows, so the controls beside them start at the same x in both cards.
constexpr int kLabelWidth = 48;
// Inactive orient rows are drawn at this opacity.
constexpr double kDimmed = 0.35;

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 dimmed by
// 0.35 ends at 0.175.
QColor withAlphaScaled(QColor c, double factor) {
    c.setAlphaF(c.alphaF() * factor);
    return c;
}

// HexArgb writes the alpha into the colour's name; the plain RGB form would lose the dimming of
// the orient row.
QString colorStyle(const QColor& c) { return "color: " + c.name(QColor::HexArgb) + ";"; }

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(panelBodyFont());
    setTokenStyleSheet(label, [] { return tokenColorCss(panelSecondaryText()); });
    label->setFixedWidth(kLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A row of the cards: a horizontal stack, vertically centred.
QHBoxLayout* rowLayout(QWidget* row, int spacing) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

// A standard divider line with 2 pt above and below.
class Divider final : public QWidget {
public:
    // The height of 5 is the 1 pt line plus the 2 pt on each side, and the line is painted at y 2
    // to match.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(5); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, 2, width(), 1), qt(Color::separatorColor()));
    }
};

// A card's background: a 12 pt rounded rectangle of the primary foreground at 3 %.
class CardBackground final : public QWidget {
public:
    explicit CardBackground(QWidget* parent) : QWidget(parent) {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is fetched at each paint, so a repaint after a change of appearance uses the
        // new one.
        p.setBrush(withAlphaScaled(qt(Color::labelColor()), 0.03));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// A stored length shown as a whole number: truncated toward zero, kept within the integers (a
// value that is not a number shows 0; only edited defaults can hold one).
std::int64_t wholePoints(double v) {
    // Has to come before the clamp: comparisons with such a value are false, so std::clamp would
    // hand it back unchanged and its conversion to an integer would be undefined.
    if (std::isnan(v)) return 0;
    // The smallest integer is a power of two and exact as a double. The largest is not: it would
    // round up to one past the range, hence the lower round limit on the next line.
    constexpr double lowest = double(std::numeric_limits<std::int64_t>::min());
    constexpr double highest = 9.2e18;  // below the largest integer, exactly representable
    // 12.9 gives 12, -3.7 gives -3 and 1e30 gives 9200000000000000000.
    return std::int64_t(std::trunc(std::clamp(v, lowest, highest)));
}

// The upper end of a padding field: what the frame leaves of `extent` after `taken` and 10 pt.
std::int64_t paddingUpper(double room) { return wholePoints(std::max(room, 0.0)); }

}  // namespace

// Only stores a function. Each call of it makes a new view and hands the bare pointer to the
// caller.
void GridsSectionView::registerWithPanel() {
    PanelSectionViews::setBuilder(FeatureSection::grids, [](bool isExpanded, SettingsStore& settings) -> QWidget* {
        return new GridsSectionView(isExpanded, settings);
    });
}

GridsSectionView::GridsSectionView(bool isExpanded, SettingsStore& settings, std::vector<double> gridSizePresets,
                                   QWidget* parent)
    : QWidget(parent), isExpanded_(isExpanded), settings_(settings), gridSizePresets_(std::move(gridSizePresets)) {
    // What the section reads is tracked here, not by the panel that builds it: a change brings
    // these widgets up to date instead of rebuilding the panel.
    std::weak_ptr<bool> alive = alive_;
    // Building and the first refresh run inside the tracked function, so the settings they read
    // are the ones whose change is reported. The change callback does no work on the widgets
    // itself; it only schedules a pass.
    platform::ObservationTracking::track([this] {
        build();
        refresh();
    }, [this, alive] {
        if (!alive.expired()) scheduleRefresh();
    });
    // Both frame callbacks are the same save here, so a changed padding mode is treated like the
    // other frame settings.
    frameHandlers_ = std::make_unique<FramePersistHandlers>(settings_, [this] { persist(); }, [this] { persist(); });
    gridHandlers_ = std::make_unique<GridNewPersistHandlers>(settings_, [this] { persist(); });
}

GridsSectionView::~GridsSectionView() { *alive_ = false; }

// Folds a burst of changes into one pass. Choosing a new guide kind, for example, can also reset
// the variant, and the second change finds the flag set and returns.
void GridsSectionView::scheduleRefresh() {
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::async([this, alive] {
        // The view may be destroyed between queueing and running. The weak pointer has expired by
        // then, and the test must come before the first use of a member.
        if (alive.expired()) return;
        // Cleared before the refresh, not after it, so that a change reported while the widgets
        // are being updated can still queue another pass.
        refreshScheduled_ = false;
        // Tracks refresh alone, since the widgets exist by now and building again would add a
        // second set. Registering anew in each pass is what lets the next change be noticed.
        platform::ObservationTracking::track([this] { refresh(); }, [this, alive] {
            if (!alive.expired()) scheduleRefresh();
        });
    });
}

// ---- building -----------------------------------------------------------------------------------

void GridsSectionView::build() {
    // Creates both cards whatever the settings say; which of them shows is left to refresh. Rows,
    // tiles and menus therefore keep their identity when the frame or the grid is switched off and
    // on.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);

    auto* switches = new QWidget(this);
    setWindowDragBlocker(switches);
    auto* switchRow = rowLayout(switches, 8);
    switchRow->setContentsMargins(8, 8, 8, 8);
    // The tiles start unlit, and refresh lights them from the settings. A click does not change
    // the tile's look directly. The tip also serves as the object name.
    const auto tile = [&](const char* symbol, const char* tip, std::function<void()> action) {
        auto* t = new SectionTile(SectionTile::symbol(symbol, 13), SectionTile::look({28, 28}, 6, false),
                                  std::move(action), switches);
        t->setToolTip(tip);
        t->setObjectName(tip);
        switchRow->addWidget(t);
        return t;
    };
    frameTile_ = tile("rectangle.dashed", "Frame", [this] { toggleFrameEnabled(); });
    gridTile_ = tile("squareshape.split.3x3", "Grid", [this] { toggleGridEnabled(); });
    switchRow->addStretch(1);
    column->addWidget(switches);

    // The pointer is kept while the card is added, as refresh needs it to show or hide the card.
    column->addWidget(frameCard_ = buildFrameCard());
    column->addWidget(gridCard_ = buildGridCard());
}

namespace {

// A card: rows stacked 6 pt apart with 8 pt inside, on the card background, with 8 pt outside
// on the left, right and below.
QWidget* makeCard(QWidget* parent, QVBoxLayout*& rows) {
    // Two nested widgets: the outer one carries the margins around the card, the inner one the
    // painted background and the rows. Hiding the returned outer widget removes the margins too,
    // so a switched-off card leaves no gap.
    auto* outer = new QWidget(parent);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(8, 0, 8, 8);
    auto* background = new CardBackground(outer);
    outerLayout->addWidget(background);
    rows = new QVBoxLayout(background);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(6);
    return outer;
}

}  // namespace

QWidget* GridsSectionView::buildFrameCard() {
    QVBoxLayout* rows = nullptr;
    QWidget* card = makeCard(this, rows);
    // This is the background widget inside the card, not the card itself; the rows take it as
    // their parent so that they lie on top of the painted rectangle.
    QWidget* inner = rows->parentWidget();
    card->setObjectName("frameCard");
    // Both arguments are ignored, so a change reported during a drag is saved just like a final
    // one.
    const auto persistOnChange = [this](std::int64_t, bool) { persist(); };
    const auto field = [&](QWidget* parent, PanelBinding<std::int64_t> value, std::optional<std::string> prefix,
                           std::optional<BoxGlyph::Marks> icon, const char* name, const char* tip) {
        IntDragField::Config c;
        c.value = std::move(value);
        // An empty range to start with. Width and height get theirs a few lines further down, and
        // the paddings get theirs in refresh, because those depend on the frame's size.
        c.range = {0, 0};
        c.prefix = std::move(prefix);
        c.prefixIcon = icon;
        c.onValueChanged = persistOnChange;
        auto* f = new IntDragField(std::move(c), parent);
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        f->setObjectName(name);
        // The width and height fields pass no tip, as their letter already names them.
        if (tip) f->setToolTip(tip);
        return f;
    };

    // Mode row: the three ways of placing the frame.
    auto* modeRow = new QWidget(inner);
    auto* mode = rowLayout(modeRow, 4);
    mode->addWidget(rowLabel("Frame", modeRow));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QFont caption = panelCaptionFont();
    const int buttonHeight = QFontMetrics(caption).height() + 6;
    // Pairs each title with the method it runs; the loop below compares the method, not the title,
    // to find the button that needs the window list.
    const std::pair<const char*, void (GridsSectionView::*)()> modeButtons[] = {
        {"Fill", &GridsSectionView::fillFrameToScreen},
        {"Snap", &GridsSectionView::snapFrameToFrontWindow},
        {"Draw", &GridsSectionView::armFrameDrawing},
    };
    for (const auto& [title, action] : modeButtons) {
        auto look = SectionTile::look({0, buttonHeight}, 5, false);
        // On the tile's fill the secondary grey read 3.8:1 in the dark appearance.
        look.tint = panelPrimaryText();
        // The init capture copies the method pointer by name, because before C++20 a structured
        // binding cannot be captured directly.
        auto* b = new SectionTile(SectionTile::text(title, caption), look, [this, action = action] { (this->*action)(); },
                                  modeRow);
        b->setObjectName(title);
        if (action == &GridsSectionView::snapFrameToFrontWindow && !platform::WindowList::isAvailable()) {
            // Fitting needs to know where the other programs' windows are.
            b->setEnabled(false);
            b->setToolTip(QString::fromStdString(platform::WindowList::unavailableReason()));
        }
        buttons->addWidget(b, 1);
    }
    mode->addLayout(buttons, 1);
    rows->addWidget(modeRow);
    rows->addWidget(new Divider(inner));

    // Size row: W grows the frame to the right, H downward; the top-left corner stays.
    auto* sizeRow = new QWidget(inner);
    auto* size = rowLayout(sizeRow, 4);
    size->addWidget(rowLabel("Size", sizeRow));
    // The setter takes the other dimension from the store and not from its field, so a height of
    // 300.5, shown as 300, is not cut short when only the width is edited.
    widthField_ = field(sizeRow,
                        {[this] { return wholePoints(settings_.frameBoundsSize().width); },
                         [this](std::int64_t w) {
                             settings_.setFrameBoundsSize({double(w), settings_.frameBoundsSize().height});
                         }},
                        "W", std::nullopt, "W", nullptr);
    heightField_ = field(sizeRow,
                         {[this] { return wholePoints(settings_.frameBoundsSize().height); },
                          [this](std::int64_t h) {
                              settings_.setFrameBoundsSize({settings_.frameBoundsSize().width, double(h)});
                          }},
                         "H", std::nullopt, "H", nullptr);
    // With the smallest width of 50, the paired horizontal padding can still reach (50 - 10) / 2 =
    // 20.
    widthField_->setRange({50, 9999});
    heightField_->setRange({50, 9999});
    size->addWidget(widthField_, 1);
    size->addWidget(heightField_, 1);
    rows->addWidget(sizeRow);

    // Padding block: per axis one row (horizontal, vertical), per side two (left, top / right,
    // bottom). Both sets exist; the mode decides which is shown.
    using Axis = SettingsStore::PaddingAxis;
    using Marks = BoxGlyph::Marks;
    // Holds the two paired fields and two of the four single ones. Hidden widgets take no room in
    // a Qt layout, so the visible pair fills the row in either mode.
    auto* paddingRow1 = new QWidget(inner);
    auto* padding1 = rowLayout(paddingRow1, 4);
    padding1->addWidget(rowLabel("Padding", paddingRow1));
    // Shows the left padding but writes both sides. With 10 on the left and 30 on the right it
    // reads 10, and an edit to 12 makes both sides 12.
    paddingHorizontal_ = field(paddingRow1,
                               {[this] { return wholePoints(settings_.framePaddingLeft()); },
                                [this](std::int64_t v) { settings_.setFramePaddingPair(Axis::horizontal, v, v); }},
                               std::nullopt, Marks::horizontal, "paddingHorizontal", "Left and right padding");
    // Follows the same pattern with the top padding as the one shown.
    paddingVertical_ = field(paddingRow1,
                             {[this] { return wholePoints(settings_.framePaddingTop()); },
                              [this](std::int64_t v) { settings_.setFramePaddingPair(Axis::vertical, v, v); }},
                             std::nullopt, Marks::vertical, "paddingVertical", "Top and bottom padding");
    paddingLeft_ = field(paddingRow1,
                         {[this] { return wholePoints(settings_.framePaddingLeft()); },
                          [this](std::int64_t v) { settings_.setFramePaddingLeft(double(v)); }},
                         std::nullopt, Marks::left, "paddingLeft", "Left padding");
    paddingTop_ = field(paddingRow1,
                        {[this] { return wholePoints(settings_.framePaddingTop()); },
                         [this](std::int64_t v) { settings_.setFramePaddingTop(double(v)); }},
                        std::nullopt, Marks::top, "paddingTop", "Top padding");
    padding1->addWidget(paddingHorizontal_, 1);
    padding1->addWidget(paddingVertical_, 1);
    padding1->addWidget(paddingLeft_, 1);
    padding1->addWidget(paddingTop_, 1);
    // The glyph is a 12 pt square placed 6 pt to each side of the tile's centre. Whether the tile
    // is lit, and what its tip says, follows the mode in refresh.
    paddingModeButton_ = new SectionTile(
        [](QPainter& p, const QRectF& r, const QColor& tint) {
            BoxGlyph::draw(p, Marks::all, QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12), 1, tint);
        },
        SectionTile::look({22, 22}, 5, false), [this] { togglePaddingMode(); }, paddingRow1);
    paddingModeButton_->setObjectName("paddingMode");
    padding1->addWidget(paddingModeButton_);
    rows->addWidget(paddingRow1);

    paddingRow2_ = new QWidget(inner);
    auto* padding2 = rowLayout(paddingRow2_, 4);
    // The empty label takes the label column's width, so the right padding sits under the left one
    // and the bottom under the top.
    padding2->addWidget(rowLabel("", paddingRow2_));
    paddingRight_ = field(paddingRow2_,
                          {[this] { return wholePoints(settings_.framePaddingRight()); },
                           [this](std::int64_t v) { settings_.setFramePaddingRight(double(v)); }},
                          std::nullopt, Marks::right, "paddingRight", "Right padding");
    paddingBottom_ = field(paddingRow2_,
                           {[this] { return wholePoints(settings_.framePaddingBottom()); },
                            [this](std::int64_t v) { settings_.setFramePaddingBottom(double(v)); }},
                           std::nullopt, Marks::bottom, "paddingBottom", "Bottom padding");
    padding2->addWidget(paddingRight_, 1);
    padding2->addWidget(paddingBottom_, 1);
    padding2->addSpacing(22);  // keeps the fields under those of the first row
    rows->addWidget(paddingRow2_);
    rows->addWidget(new Divider(inner));

    // Guides row: the composition guide menu and the pixel-rulers tile.
    auto* guidesRow = new QWidget(inner);
    auto* guides = rowLayout(guidesRow, 4);
    guides->addWidget(rowLabel("Guides", guidesRow));
    // Both menus are created without entries. refresh fills them, since the ticks depend on the
    // settings and the variants on the chosen kind.
    guideMenu_ = new PopUpMenuButton(guidesRow);
    guideMenu_->setObjectName("guideMenu");
    guides->addWidget(guideMenu_, 1);
    rulersTile_ = new SectionTile(SectionTile::symbol("ruler", 12), SectionTile::look({22, 22}, 5, false),
                                  [this] { togglePixelRulers(); }, guidesRow);
    rulersTile_->setToolTip("Pixel rulers along the frame");
    rulersTile_->setObjectName("pixelRulers");
    guides->addWidget(rulersTile_);
    rows->addWidget(guidesRow);

    guideVariantRow_ = new QWidget(inner);
    guideVariantRow_->setObjectName("guideVariantRow");
    auto* variant = rowLayout(guideVariantRow_, 4);
    variant->addWidget(rowLabel("Variant", guideVariantRow_));
    variantMenu_ = new PopUpMenuButton(guideVariantRow_);
    variantMenu_->setObjectName("variantMenu");
    variant->addWidget(variantMenu_, 1);
    rows->addWidget(guideVariantRow_);

    guideOrientRow_ = new QWidget(inner);
    guideOrientRow_->setObjectName("guideOrientRow");
    auto* orient = rowLayout(guideOrientRow_, 6);
    orient->addWidget(orientLabel_ = rowLabel("Orient", guideOrientRow_));
    // The inner function outlives this call, so it copies the method pointer; a reference to the
    // parameter would dangle by the time of the first click.
    const auto orientTile = [&](const char* symbol, const char* name, void (GridsSectionView::*action)()) {
        auto* t = new SectionTile(SectionTile::symbol(symbol, 10), SectionTile::look({20, 20}, 5, false),
                                  [this, action] { (this->*action)(); }, guideOrientRow_);
        t->setObjectName(name);
        orient->addWidget(t);
        return t;
    };
    flipHTile_ = orientTile("arrow.left.and.right", "flipH", &GridsSectionView::toggleGuideFlipH);
    flipVTile_ = orientTile("arrow.up.and.down", "flipV", &GridsSectionView::toggleGuideFlipV);
    rotateTile_ = orientTile("rotate.right", "rotate", &GridsSectionView::rotateGuide);
    // Starts without text or colour; refresh writes the angle and hides the label at 0.
    rotationLabel_ = new QLabel(guideOrientRow_);
    rotationLabel_->setObjectName("rotation");
    rotationLabel_->setFont(panelValueFont());
    orient->addWidget(rotationLabel_);
    orient->addStretch(1);
    rows->addWidget(guideOrientRow_);
    return card;
}

QWidget* GridsSectionView::buildGridCard() {
    QVBoxLayout* rows = nullptr;
    QWidget* card = makeCard(this, rows);
    QWidget* inner = rows->parentWidget();
    card->setObjectName("gridCard");

    auto* modeRow = new QWidget(inner);
    auto* mode = rowLayout(modeRow, 4);
    mode->addWidget(rowLabel("Mode", modeRow));
    const QFont px = platform::Font::system(9, platform::FontWeight::semibold).toQFont();
    // Mode 0 sizes the grid by its cell and mode 1 by its divisions. Both sets of rows are built
    // below, and refresh shows one of them.
    pixelSegment_ = new SectionTile(SectionTile::text("PX", px), SectionTile::look({22, 22}, 5, false),
                                    [this] { setGridSizeMode(0); }, modeRow);
    pixelSegment_->setToolTip("Cell size in pixels");
    pixelSegment_->setObjectName("pixelMode");
    divisionsSegment_ =
        new SectionTile(SectionTile::symbol("grid", 11, platform::FontWeight::medium), SectionTile::look({22, 22}, 5, false),
                        [this] { setGridSizeMode(1); }, modeRow);
    divisionsSegment_->setToolTip("Divisions across the frame");
    divisionsSegment_->setObjectName("divisionsMode");
    mode->addWidget(pixelSegment_);
    mode->addWidget(divisionsSegment_);
    mode->addStretch(1);

    const QFont caption = panelCaptionFont();
    // The sum must match the offsets in the drawing function below: 5 margin, 11 symbol, 4 gap,
    // the text, 5 margin. A text 30 wide gives a tile of 55.
    const int rulingWidth = 5 + 11 + 4 + QFontMetrics(caption).horizontalAdvance("Ruling") + 5;
    snapButton_ = new SectionTile(
        [caption](QPainter& p, const QRectF& r, const QColor& tint) {
            drawPanelSymbol(p, "pencil.line", QRectF(r.left() + 5, r.top(), 11, r.height()), 11, tint,
                            platform::FontWeight::regular);
            // The text begins at 5 + 11 + 4 = 20 from the left edge, just past the symbol and its
            // gap.
            p.setPen(tint);
            p.setFont(caption);
            drawPanelText(p, QRectF(r.left() + 5 + 11 + 4, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       "Ruling");
        },
        SectionTile::look({rulingWidth, 22}, 5, false), [this] { toggleGridSnapping(); }, modeRow);
    snapButton_->setToolTip("Snap the cursor to the grid; turns rulers and position smoothing off");
    snapButton_->setObjectName("snap");
    mode->addWidget(snapButton_);
    // The drawing function reads the dotted flag at each paint and the click passes on the same
    // flag, so both act on the style that was last shown. refresh has to set the flag and ask for
    // a repaint.
    styleButton_ = new SectionTile(
        [this](QPainter& p, const QRectF& r, const QColor& tint) {
            GridStyleGlyph{styleShownDotted_, 12, 1}.draw(p, r.center() - QPointF(6, 6), tint);
        },
        SectionTile::look({22, 22}, 5, false), [this] { toggleGridStyle(styleShownDotted_); }, modeRow);
    styleButton_->setObjectName("style");
    mode->addWidget(styleButton_);
    rows->addWidget(modeRow);
    rows->addWidget(new Divider(inner));

    // Pixel mode: the preset chips and the cell size.
    presetsRow_ = new QWidget(inner);
    auto* presets = rowLayout(presetsRow_, 4);
    presets->addWidget(rowLabel("Presets", presetsRow_));
    const QFont value = chipFont();
    // The title is cut to a whole number, but the click handler keeps the preset's exact value:
    // 32.5 would be titled 32 and still select 32.5.
    for (double p : gridSizePresets_) {
        const QString title = QString::number(std::int64_t(p));
        auto* chip = new SectionTile(SectionTile::text(title, value), chipLook({0, QFontMetrics(value).height() + 4}, false),
                                     [this, p] { selectGridSizePreset(p); }, presetsRow_);
        chip->setObjectName("preset" + title);
        presets->addWidget(chip, 1);
        // Chips are stored in the order of the presets, as refresh matches the two lists by index.
        presetChips_.push_back(chip);
    }
    rows->addWidget(presetsRow_);

    // Unlike the fields of the frame card, these get their final range here, because none of the
    // limits depends on another setting.
    const auto field = [this](QWidget* parent, PanelBinding<std::int64_t> binding, IntRange range, BoxGlyph::Marks icon,
                              const char* name, const char* tip, bool offBelowTwo = false) {
        IntDragField::Config c;
        c.value = std::move(binding);
        c.range = range;
        c.prefixIcon = icon;
        // Changes the text only. The value stays 1, which means one part per cell and thus no
        // subdivision, and the text turns into a number from 2 on.
        if (offBelowTwo) c.displayText = [](std::int64_t v) { return v < 2 ? std::string("Off") : std::to_string(v); };
        c.onValueChanged = [this](std::int64_t, bool) { persist(); };
        auto* f = new IntDragField(std::move(c), parent);
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        f->setObjectName(name);
        f->setToolTip(tip);
        return f;
    };
    // Each mode's row needs its own field, since a widget can sit in just one row. Both are bound
    // to the same setting, so a value entered in one mode is there in the other.
    const auto subGrid = [this, &field](QWidget* parent, const char* name) {
        return field(parent,
                     {[this] { return settings_.subGridDivisions(); },
                      [this](std::int64_t v) { settings_.setSubGridDivisions(v); }},
                     {1, 10}, BoxGlyph::Marks::cross, name, "Sub-grid divisions per cell", true);
    };

    pixelSizeRow_ = new QWidget(inner);
    auto* pixelSize = rowLayout(pixelSizeRow_, 4);
    pixelSize->addWidget(rowLabel("Size", pixelSizeRow_));
    // A fractional cell size is shown cut to whole points, while the store keeps the fraction
    // until the field is edited.
    cellSizeField_ = field(pixelSizeRow_,
                           {[this] { return wholePoints(settings_.gridSize()); },
                            [this](std::int64_t v) { settings_.setGridSize(double(v)); }},
                           {1, 1000}, BoxGlyph::Marks::frame, "cellSize", "Cell size in pixels");
    pixelSubGridField_ = subGrid(pixelSizeRow_, "pixelSubGrid");
    pixelSize->addWidget(cellSizeField_, 1);
    pixelSize->addWidget(pixelSubGridField_, 1);
    rows->addWidget(pixelSizeRow_);

    // Divisions mode: columns, rows and the sub-grid in one row.
    divisionsRow_ = new QWidget(inner);
    auto* divisions = rowLayout(divisionsRow_, 4);
    divisions->addWidget(rowLabel("Size", divisionsRow_));
    // Divisions are stored as integers, so the bindings here need no wholePoints conversion.
    columnsField_ = field(divisionsRow_,
                          {[this] { return settings_.gridDivisionsX(); },
                           [this](std::int64_t v) { settings_.setGridDivisionsX(v); }},
                          {1, 64}, BoxGlyph::Marks::columns, "columns", "Columns across the frame");
    rowsField_ = field(divisionsRow_,
                       {[this] { return settings_.gridDivisionsY(); },
                        [this](std::int64_t v) { settings_.setGridDivisionsY(v); }},
                       {1, 64}, BoxGlyph::Marks::rows, "rows", "Rows down the frame");
    divisionsSubGridField_ = subGrid(divisionsRow_, "divisionsSubGrid");
    divisions->addWidget(columnsField_, 1);
    divisions->addWidget(rowsField_, 1);
    divisions->addWidget(divisionsSubGridField_, 1);
    rows->addWidget(divisionsRow_);
    return card;
}

// ---- following the settings --------------------------------------------------------------------

void GridsSectionView::refresh() {
    // Copies the whole state in one go, including that of a hidden card, so a card is already
    // current when it appears. Reading all of these settings in every pass also keeps each of them
    // tracked, whatever is visible.
    const auto& s = settings_;
    const bool frameOn = s.frameEnabled(), gridOn = s.gridEnabled();
    frameTile_->setLook(SectionTile::look({28, 28}, 6, frameOn));
    gridTile_->setLook(SectionTile::look({28, 28}, 6, gridOn));
    frameCard_->setVisible(frameOn);
    gridCard_->setVisible(gridOn);

    // Frame size and paddings; the padding ranges follow the frame and the opposite sides.
    const platform::Size frame = s.frameBoundsSize();
    const double left = s.framePaddingLeft(), right = s.framePaddingRight();
    const double top = s.framePaddingTop(), bottom = s.framePaddingBottom();
    widthField_->refresh();
    heightField_->refresh();
    // Mode 1 gives each side its own value; other modes share one value per axis.
    const bool perSide = s.framePaddingMode() == 1;
    // Half of what remains after 10 pt, because the value counts on both sides: a frame of 200 by
    // 120 allows 95 horizontally and 55 vertically.
    paddingHorizontal_->setRange({0, paddingUpper((frame.width - 10) / 2)});
    paddingVertical_->setRange({0, paddingUpper((frame.height - 10) / 2)});
    // A single side may take what the opposite one leaves: at width 200 with 30 on the right, the
    // left goes up to 160. When the opposite side has used up the room, as with 45 of 50, the
    // limit is 0 and not -5, so the range never turns upside down.
    paddingLeft_->setRange({0, paddingUpper(frame.width - right - 10)});
    paddingTop_->setRange({0, paddingUpper(frame.height - bottom - 10)});
    paddingRight_->setRange({0, paddingUpper(frame.width - left - 10)});
    paddingBottom_->setRange({0, paddingUpper(frame.height - top - 10)});
    // The two sets swap places. The right and bottom fields need no call of their own, as they
    // disappear with the second row.
    paddingHorizontal_->setVisible(!perSide);
    paddingVertical_->setVisible(!perSide);
    paddingLeft_->setVisible(perSide);
    paddingTop_->setVisible(perSide);
    paddingRow2_->setVisible(perSide);
    paddingModeButton_->setLook(SectionTile::look({22, 22}, 5, perSide));
    paddingModeButton_->setToolTip(perSide ? "Use one value per axis" : "Set each side separately");

    // Composition guide.
    const std::int64_t kind = s.frameGuideType(), variant = s.frameGuideSubVariant();
    // Rebuilt in each pass so that the tick moves with the stored kind, including when something
    // other than this menu changed it.
    std::vector<PopupMenuEntry> kinds;
    std::string section;
    for (const auto& k : compositionGuideKinds()) {
        // A separator and a header go in wherever the section name differs from the previous
        // kind's. Kinds of one section must therefore be neighbours in the list, or the header
        // would appear twice.
        if (k.section != section) {
            section = k.section;
            kinds.push_back(PopupMenuEntry::separator());
            kinds.push_back(PopupMenuEntry::header(section));
        }
        // The number is copied into the action, which runs long after this loop has ended.
        kinds.push_back(PopupMenuEntry::item(k.title, k.kind == kind, [this, n = k.kind] { settings_.setFrameGuideType(n); }));
    }
    guideMenu_->setEntries(std::move(kinds));
    rulersTile_->setLook(SectionTile::look({22, 22}, 5, s.frameShowRulers()));

    const auto titles = compositionGuideVariants(kind);
    std::vector<PopupMenuEntry> variants;
    // The index is the stored variant number, so the order of the titles matters. A stored variant
    // beyond the list ticks no entry.
    for (std::size_t i = 0; i < titles.size(); ++i)
        variants.push_back(PopupMenuEntry::item(titles[i], std::int64_t(i) == variant,
                                                [this, i] { settings_.setFrameGuideSubVariant(std::int64_t(i)); }));
    variantMenu_->setEntries(std::move(variants));
    // With fewer than two variants there is nothing to choose, so the row goes away.
    guideVariantRow_->setVisible(titles.size() >= 2);

    // The orient row works only for guides that can be turned; otherwise it shows the stored
    // flips and rotation dimmed and takes no clicks.
    const bool rotatable = compositionGuideIsRotatable(kind, variant);
    const double opacity = rotatable ? 1.0 : kDimmed;
    // Disabling the row disables the tiles inside it, as Qt passes the state on to children.
    // Dimming is separate and is applied to each look and label below.
    guideOrientRow_->setEnabled(rotatable);
    const auto flipLook = [opacity](bool lit) {
        auto look = SectionTile::look({20, 20}, 5, lit);
        look.opacity = opacity;
        return look;
    };
    flipHTile_->setLook(flipLook(s.frameGuideFlipH()));
    flipVTile_->setLook(flipLook(s.frameGuideFlipV()));
    // Rotating is a single step and not a state, so this tile is never lit; the angle beside it
    // tells the present turn.
    auto rotateLook = flipLook(false);
    rotateLook.tint = panelSecondaryText();
    rotateTile_->setLook(rotateLook);
    // Set again in every pass because the opacity changes with the guide. The function holds its
    // own copy of the value and works out the colour when it is called.
    setTokenStyleSheet(orientLabel_, [opacity] { return colorStyle(withAlphaScaled(qt(panelSecondaryText()), opacity)); });
    const std::int64_t rotation = s.frameGuideRotation();
    rotationLabel_->setText(QString("%1\u00B0").arg(rotation));
    setTokenStyleSheet(rotationLabel_,
                       [opacity] { return colorStyle(withAlphaScaled(qt(Color::tertiaryLabelColor()), opacity)); });
    rotationLabel_->setProperty("nwInkRole", QStringLiteral("faint"));
    // No angle is shown for an unturned guide; a stored 90 reads as the number with a degree sign.
    rotationLabel_->setVisible(rotation != 0);

    // Grid card.
    const std::int64_t sizeMode = s.gridSizeMode();
    pixelSegment_->setLook(SectionTile::look({22, 22}, 5, sizeMode == 0));
    divisionsSegment_->setLook(SectionTile::look({22, 22}, 5, sizeMode == 1));
    // The size is taken from the present look, because the width was measured from the text while
    // building and is not kept elsewhere. The chips below do the same.
    snapButton_->setLook(SectionTile::look(snapButton_->currentLook().size, 5, s.gridSnapEnabled()));
    styleShownDotted_ = s.gridStyle() == 1;
    styleButton_->setToolTip(styleShownDotted_ ? "Dotted lines; click for solid" : "Solid lines; click for dotted");
    // The tile's look has not changed, only the flag its drawing function reads, so the repaint
    // must be asked for.
    styleButton_->update();
    // Compared exactly with the presets, so a cell size of 32.5 does not light a chip for 32.
    const double cell = s.gridSize();
    for (std::size_t i = 0; i < presetChips_.size(); ++i)
        presetChips_[i]->setLook(chipLook(presetChips_[i]->currentLook().size, cell == gridSizePresets_[i]));
    // Tested against 0 in all three lines, so for whatever mode is stored either the pixel rows or
    // the divisions row shows, never both and never neither.
    presetsRow_->setVisible(sizeMode == 0);
    pixelSizeRow_->setVisible(sizeMode == 0);
    divisionsRow_->setVisible(sizeMode != 0);
    // The fields of the hidden mode are refreshed as well, so switching modes does not reveal an
    // old number.
    for (auto* f : {cellSizeField_, pixelSubGridField_, columnsField_, rowsField_, divisionsSubGridField_}) f->refresh();
}

}  // namespace nw
