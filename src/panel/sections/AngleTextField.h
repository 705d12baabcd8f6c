#pragma once
// The number field of one precise-angle slot: shows the slot's angle, takes a typed angle on
// Return or when the focus leaves, and scrubs the angle in whole degrees from its value by a
// sideways drag (twice as fast with Shift, four times with Command), within +-360. It hands new
// lists to its owner and keeps none: refresh() shows the owner's current list.
#include <QWidget>
#include <functional>

#include "settings/Angle.h"

namespace nw {

class PanelNumberField;

class AngleTextField final : public QWidget {
public:
    struct Config {
        int index = 0;
        std::function<AngleList()> angles;             // the current angles
        std::function<void(AngleList)> onCommit;       // a typed value, or the end of a scrub
        std::function<void(bool focused)> onFocusChange;
        std::function<void(AngleList)> onScrub;        // each scrub step
    };
    explicit AngleTextField(Config config, QWidget* parent = nullptr);
    PanelNumberField* field() const { return field_; }
    // Shows the slot of the current list (unless the user is typing).
    void refresh();

private:
    double slotTheta() const;
    Config config_;
    PanelNumberField* field_;
};

}  // namespace nw
