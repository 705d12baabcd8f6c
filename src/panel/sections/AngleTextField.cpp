/*
 * Wires a number field to one entry of an angle list that lives with the owner. Each typed value
 * or scrub step reads the list afresh through the angles callback, derives a new list and passes
 * it back. The widget stores no angle of its own.
 */
#include "panel/sections/AngleTextField.h"

#include <QHBoxLayout>

#include "panel/controls/PanelNumberField.h"
#include "panel/sections/PreciseAngleRules.h"

namespace nw {

using namespace precise_angles;

AngleTextField::AngleTextField(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    PanelNumberField::Config f;
    f.modelText = angleFieldText(*slot(config_.angles(), config_.index));
    // An entry without a value counts as 0 here, so its scrub starts from 0.
    f.scrubBase = [this] { return std::optional<double>(slotTheta()); };
    f.scrubRange = {-kLimit, kLimit};
    f.allowsDecimal = true;
    f.allowsNegative = true;
    f.onFocusChange = [this](bool focused) {
        if (config_.onFocusChange) config_.onFocusChange(focused);
    };
    f.onCommit = [this](const std::string& text) {
        AngleList list = anglesAfterCommit(text, config_.index, config_.angles());
        // Taken before the move below, which leaves the list unusable.
        const std::string shown = angleFieldText(*slot(list, config_.index));
        if (config_.onCommit) config_.onCommit(std::move(list));
        return shown;
    };
    f.onScrub = [this](double value) {
        if (config_.onScrub) config_.onScrub(anglesAfterScrub(value, config_.index, config_.angles()));
    };
    f.onScrubEnded = [this] {
        // The final angle is read back from the owner, so the committed value is whatever the
        // owner's list holds after the scrub steps.
        if (config_.onCommit) config_.onCommit(anglesAfterScrub(slotTheta(), config_.index, config_.angles()));
    };
    field_ = new PanelNumberField(std::move(f), this);
    row->addWidget(field_);
}

double AngleTextField::slotTheta() const { return slot(config_.angles(), config_.index)->theta.value_or(0); }

void AngleTextField::refresh() { field_->setModelText(angleFieldText(*slot(config_.angles(), config_.index))); }

}  // namespace nw
