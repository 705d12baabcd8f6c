#include "app/StrokeState.h"

#include "engine/AlgorithmState.h"

namespace nw {

void StrokeState::clear() {
    values_ = Values{};
    algorithm_->gateFlags.setStrokeOverIndicator(false);
    algorithm_->endGridStroke();
}

void StrokeState::begin(bool overPanel) {
    clear();
    values_.active = true;
    values_.overPanel = overPanel;
}

bool StrokeState::overIndicator() const { return algorithm_->gateFlags.strokeOverIndicator(); }

void StrokeState::setOverIndicator(bool taken) { algorithm_->gateFlags.setStrokeOverIndicator(taken); }

void StrokeState::end() { clear(); }

}  // namespace nw
