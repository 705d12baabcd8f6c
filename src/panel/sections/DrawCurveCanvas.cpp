/*
 * Draws the pressure curve as a row of bars and turns left-button drags into changes of single
 * samples. A press or move goes to recordSample, which writes the changed row to the settings
 * store; the store's observer then asks for a repaint, and paintEvent reads the row back. The
 * widget holds no samples of its own, so changes made elsewhere show up by the same path. Saving
 * is separate and waits for the button's release.
 */
#include "panel/sections/DrawCurveCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/InkMarks.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/sections/CurveCanvasGrid.h"
#include "panel/sections/CurveCanvasRules.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace cc = curve_canvas;

DrawCurveCanvas::DrawCurveCanvas(SettingsStore& settings, QColor accent, std::function<void()> onPersist,
                                 QWidget* parent)
    : QWidget(parent), settings_(settings), accent_(accent), onPersist_(std::move(onPersist)) {
    setWindowDragBlocker(this);
    setMinimumHeight(40);
    // The observer captures this and the removal function refers to the store's property, so the
    // store must outlive the canvas and the destructor must take the observer out.
    auto& property = settings.graphMapValuesProperty();
    const auto token = property.observe([this](const auto&, const auto&) { update(); });
    removeObserver_ = [&property, token] { property.removeObserver(token); };
}

DrawCurveCanvas::~DrawCurveCanvas() { removeObserver_(); }

bool DrawCurveCanvas::showsHint() const {
    return !cc::hasDrawnSample(cc::drawnSamples(settings_.graphMapValuesProperty().peek()));
}

// Copies the whole row, replaces one value and stores the row again. A location that yields no
// sample leaves the store untouched. No repaint is asked for here, since the observer does that.
void DrawCurveCanvas::recordSample(platform::Point location, platform::Size size) {
    const auto& stored = settings_.graphMapValuesProperty().peek();
    const auto sample = cc::drawnSampleAt(stored, location, size);
    if (!sample) return;
    auto samples = cc::drawnSamples(stored);
    samples[sample->index] = sample->value;
    settings_.setGraphMapValues(std::move(samples));
}

void DrawCurveCanvas::paintEvent(QPaintEvent*) {
    // The accent as it is now: the canvas follows a change of appearance and the power switch.
    accent_ = panelAccentNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    CurveCanvasGrid::paint(p, QRectF(rect()), cc::kGridLines, cc::kGridLines);
    const auto& stored = settings_.graphMapValuesProperty().peek();
    const auto samples = cc::drawnSamples(stored);
    const std::size_t n = samples.size();
    // Without a drawn curve the canvas is read as one glyph; a drawn one by its line (below).
    if (!cc::hasDrawnSample(samples)) platform::InkMarks::note(p, QRectF(rect()), platform::InkRole::glyph, "drawn pressure curve");
    // A stored row of fewer than two samples draws no bars.
    if (n > 0 && !(stored && n < 2)) {
        const double barWidth = w / double(n);
        p.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < n; ++i) {
            const double v = samples[i];
            // Written as a negated comparison so that a value that is not a number is skipped
            // along with the negative, undrawn ones.
            if (!(v >= 0)) continue;
            // y grows downward, so a value of 0.75 on a canvas 40 high puts the top at 10 and
            // leaves a bar of 30.
            const double x = double(i) * barWidth, top = (1 - v) * h;
            const double ratio = w > 0 ? (x + barWidth / 2) / w : 0;
            QColor bar = accent_;
            // Bars grow slightly denser to the right: with four bars the first centre lies at
            // 0.125 and gets alpha 0.1625, the last at 0.875 gets 0.2375.
            bar.setAlphaF(ratio > 0 ? 0.15 + 0.1 * std::min(1.0, ratio) : 0.15);
            p.fillRect(QRectF(x, top, barWidth, std::max(0.0, h - top)), bar);
            // The curve's line is half a bar width thick and centred on the bar's top.
            p.fillRect(QRectF(x, top - barWidth / 4, barWidth, barWidth / 2), accent_);
            // The line in the middle, against the card above it and the bars below.
            if (i == n / 2) notePanelShape(p, QRectF(x - barWidth, top - barWidth / 4 - 3, 3 * barWidth, barWidth / 2 + 6), "drawn curve's line");
        }
    }
    if (showsHint()) {
        // It tells what the empty canvas is for: a text that must read, in the secondary colour.
        p.setPen(qt(panelSecondaryText()));
        p.setFont(panelCaptionFont());
        drawPanelText(p, QRectF(rect()), Qt::AlignCenter, QStringLiteral("Draw to create curve"));
    }
}

void DrawCurveCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    recordSample({e->position().x(), e->position().y()}, {double(width()), double(height())});
}

void DrawCurveCanvas::mouseMoveEvent(QMouseEvent* e) {
    // The button state is tested as well as the flag, so a drag whose release never arrived does
    // not go on drawing.
    if (dragging_ && (e->buttons() & Qt::LeftButton))
        recordSample({e->position().x(), e->position().y()}, {double(width()), double(height())});
}

void DrawCurveCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    if (onPersist_) onPersist_();
}

}  // namespace nw
