#include "preferences/V4PrefsShortcutsView.h"

#include "platform/input/Shortcuts.h"
#include "platform/ui/ShortcutRecorder.h"
#include "preferences/PrefsLayout.h"
#include "preferences/ShortcutNames.h"

namespace nw {

using namespace platform;
namespace name = shortcut_name;

namespace {
// A card's inner width in the 640 pt panel is 266 pt: the 120 pt label, the 8 pt gap and this.
constexpr double kRecorderWidth = 138;
}  // namespace

const std::vector<V4PrefsShortcutsView::Card>& V4PrefsShortcutsView::cards() {
    static const std::vector<Card> all = {
        {"App", false,
         {{"Power Toggle", name::togglePower},
          {"Hide / Unhide", name::toggleHiding},
          {"Previous Preset", name::presetUp},
          {"Next Preset", name::presetDown},
          {"Helper Lines", name::toggleHelperLines}}},
        {"Rulers", false,
         {{"Instant Ruler", name::toggleInstantRuler},
          {"VP Ruler", name::toggleVanishingPointRuler},
          {"Linear Ruler", name::toggleLinearRuler},
          {"Bezier Ruler", name::toggleBendyRuler},
          {"Circular Ruler", name::toggleCircularRuler}}},
        {"Grids", false, {{"Frame", name::toggleFrame}, {"Grid", name::toggleGrid}, {"Grid Snap", name::toggleGridSnap}}},
        {"Perspective", true,
         {{"ISO / Precise Angles", name::togglePreciseAngles},
          {"Vanishing Point 1", name::toggleVanishingPoint1},
          {"Vanishing Point 2", name::toggleVanishingPoint2},
          {"Vanishing Point 3", name::toggleVanishingPoint3},
          {"Vanishing Point 4", name::toggleVanishingPoint4}}},
        {"Recording", true,
         {{"Record Session", name::recordSession},
          {"Replay Session", name::replaySession},
          {"Record Stroke(s)", name::recordStrokes},
          {"Replay Stroke(s)", name::replayStrokes},
          {"Disarm", name::disarmRecording}}},
    };
    return all;
}

V4PrefsShortcutsView::V4PrefsShortcutsView(Shortcuts& shortcuts) : shortcuts_(shortcuts) {
    auto left = prefs::vstack(16), right = prefs::vstack(16);
    for (const auto& card : cards()) {
        auto stack = prefs::vstack(8, {prefs::heading(card.title)});
        for (const auto& row : card.rows) {
            shortcuts.setTitle(row.name, std::string(row.label));  // a clash names the other row
            auto recorder = ShortcutRecorder::forShortcut(shortcuts, std::string(row.name),
                                                          Rect{0, 0, kRecorderWidth, ShortcutRecorder::kHeight});
            recorders_.emplace_back(row.name, recorder);
            stack->addArrangedSubview(
                prefs::line({prefs::text(row.label, prefs::calloutFont(), Color::labelColor(), false, 120), recorder}));
        }
        prefs::styleAsCard(*stack, 12);
        (card.rightColumn ? right : left)->addArrangedSubview(stack);
    }
    // A warning orange that keeps 4.5:1 against the window in both appearances.
    status_ = prefs::text("", prefs::calloutFont(),
                          Color::dynamic(Color::sRGB(0.6, 0.3, 0.0), Color::sRGB(1.0, 0.7, 0.3)), true);
    statusRow_ = prefs::vstack(0, {status_});
    statusRow_->setPadding({20, 20, 0, 20});
    statusRow_->setHidden(true);
    auto body = prefs::vstack(0, {statusRow_, std::make_shared<prefs::Columns>(left, right, 20, 20, false)});
    body->setAlignment(StackView::Alignment::fill);
    setBody(body);
    refreshStatus();
    stateObserver_ = NotificationCenter::shared().addObserver(Shortcuts::kStateDidChangeNotification, {}, nullptr,
                                                              [this](const Notification&) { refreshStatus(); });
}

std::string V4PrefsShortcutsView::statusText() const { return status_->text(); }

void V4PrefsShortcutsView::refreshStatus() {
    std::string text = shortcuts_.deliveryProblem();
    for (const auto& combo : shortcuts_.conflicts()) {
        std::string labels;
        for (const auto& card : cards())
            for (const auto& row : card.rows)
                if (shortcuts_.combination(row.name) == combo) labels += (labels.empty() ? "" : ", ") + std::string(row.label);
        if (!text.empty()) text += "\n";
        text += combo.description() + (labels.empty() ? "" : " (" + labels + ")") +
                " is held by another program; Nibwise takes it as soon as it is free.";
    }
    if (text == status_->text()) return;
    status_->setText(text);
    statusRow_->setHidden(text.empty());
    invalidateFittingSize();
    setNeedsLayout();
}

ShortcutRecorder* V4PrefsShortcutsView::recorder(std::string_view shortcut) const {
    for (const auto& [n, r] : recorders_)
        if (n == shortcut) return r.get();
    return nullptr;
}

}  // namespace nw
