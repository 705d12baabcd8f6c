#pragma once
// The miniature of a precise-angle preset on its button: each pair with a state and a value as a
// thin full line through the centre in the label colour at 25 %.
#include <QWidget>

#include "panel/sections/PreciseAngleRules.h"

namespace nw {

class MiniAnglePreviewView final : public QWidget {
public:
    explicit MiniAnglePreviewView(precise_angles::AngleSpecs angleSpecs, QWidget* parent = nullptr);
    const precise_angles::AngleSpecs& angleSpecs() const { return angleSpecs_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    precise_angles::AngleSpecs angleSpecs_;
};

}  // namespace nw
