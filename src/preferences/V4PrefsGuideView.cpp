/*
 * Builds one card for each entry of allFeatureSections in the constructor and stacks them in a
 * document inside a scroll view. The texts come from guideContent() and are read once, so the
 * cards do not change afterwards. What does change is the geometry: layout() measures the document
 * again for the current width, because wrapped text grows taller as it gets narrower. cards_ and
 * document_ share the same card views, in the same order.
 */
#include "preferences/V4PrefsGuideView.h"

#include "panel/controls/FeatureSection.h"
#include "panel/controls/PanelPainting.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

namespace nw {

using namespace platform;

namespace {

// Worked through for the column width below: 640 - 40 - 24 - 16 = 560, so each column gets 280 pt.
constexpr double kOuterInset = 20, kCardInset = 12, kColumnSpacing = 16;
// Each column's width: the panel's 640 pt less the insets and the gap, shared by two.
constexpr double kColumnWidth = (640 - 2 * kOuterInset - 2 * kCardInset - kColumnSpacing) / 2;
// Bullet and gap take 12 pt of the 280 pt column, which leaves 268 pt for the text of a point.
constexpr double kBulletWidth = 6, kBulletSpacing = 6;

class SectionIcon final : public prefs::FixedSizeView {
public:
    explicit SectionIcon(FeatureSection section) : FixedSizeView({16, 16}), section_(section) {}
    bool isFlipped() const override { return true; }
    void draw(const Rect&) override {
        auto* context = GraphicsContext::current();
        // Without a current graphics context there is no painter to draw with, so the icon is left
        // out.
        if (!context) return;
        const Rect b = bounds();
        // The symbol's size of 13 is smaller than the 16 pt square, which leaves some room around
        // it.
        drawPanelSymbol(context->painter(), std::string(iconName(section_)), QRectF(b.minX(), b.minY(), b.width(), b.height()),
                        13, Color::labelColor().toQColor(), FontWeight::medium);
    }

private:
    FeatureSection section_;
};

// The left column holds icon, title, summary and closing tip, the right one the points. Both are
// filled before they are handed to the columns view.
std::shared_ptr<StackView> card(FeatureSection section) {
    const auto& guide = guideContent(section);
    auto left = prefs::vstack(6, {prefs::line({std::make_shared<SectionIcon>(section),
                                               prefs::heading(std::string(title(section)))}),
                                  prefs::text(guide.summary, prefs::calloutFont(), Color::labelColor(), true)});
    // The gap is added together with the tip, so a section without one has no empty space at its
    // end.
    if (!guide.closingTip.empty()) {
        left->addArrangedSubview(prefs::gap(8));
        left->addArrangedSubview(
            prefs::text("Tip: " + guide.closingTip, prefs::captionFont(), Color::labelColor().withAlphaComponent(0.75), true));
    }
    auto right = prefs::vstack(4);
    for (const auto& point : guide.tips) {
        // Bullet and text get explicit widths that add up to the column's, so a long point wraps
        // beside its bullet and not beneath it.
        auto row = prefs::line({prefs::text("•", prefs::captionFont(), Color::secondaryLabelColor(), false, kBulletWidth),
                                prefs::text(point, prefs::captionFont(), Color::secondaryLabelColor(), true,
                                            kColumnWidth - kBulletWidth - kBulletSpacing)},
                               kBulletSpacing);
        row->setAlignment(StackView::Alignment::leading);  // the bullet stays with the first line
        right->addArrangedSubview(row);
    }
    // The columns have no inset of their own (0); the card around them is given kCardInset
    // instead.
    auto c = prefs::vstack(0, {std::make_shared<prefs::Columns>(left, right, kColumnSpacing, 0, false)});
    c->setAlignment(StackView::Alignment::fill);
    prefs::styleAsCard(*c, kCardInset);
    return c;
}

}  // namespace

V4PrefsGuideView::V4PrefsGuideView() {
    document_ = prefs::vstack(12);
    document_->setAlignment(StackView::Alignment::fill);
    document_->setPadding({kOuterInset, kOuterInset, kOuterInset, kOuterInset});
    for (auto section : allFeatureSections) {
        cards_.push_back(card(section));
        document_->addArrangedSubview(cards_.back());
    }
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, 640, kHeight});
    scroll_->setDocumentFollowsWidth(true);
    scroll_->setDocumentView(document_);
    setBody(scroll_);
}

// Must run again whenever the width changes, since the document's height depends on it.
void V4PrefsGuideView::layout() {
    TabView::layout();
    const double width = bounds().size.width;
    // The height is measured for exactly the width the document is given. A height taken at
    // another width would cut off the last card or leave blank space below it.
    document_->setFrame({0, 0, width, fittingSize(*document_, {width, 0}).height});
    // Follows the new frame, so that the scroll range matches the height just set.
    scroll_->reflectDocumentSize();
}

}  // namespace nw
