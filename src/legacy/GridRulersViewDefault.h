#pragma once
// The preset tiles of the precise angles: each tile shows one built-in set of angles, drawn like
// the preview but thinner and without the centre circle, and hands itself to its delegate when
// it is clicked. Tiles 1 to 7 carry the sets below; the tile never changes its own angles.
// Main thread only.
#include <array>

#include "legacy/PreciseAnglesDisplayView.h"

namespace nw {

class GridRulersViewDefault;

class GridRulersViewDefaultDelegate {
public:
    virtual ~GridRulersViewDefaultDelegate() = default;
    virtual void didSelectDefault(GridRulersViewDefault& tile) = 0;
};

class GridRulersViewDefault : public PreciseAnglesDisplayView {
public:
    static constexpr double kDefaultLineWidth = 1.0;  // points
    static constexpr int kPresetCount = 7;

    // Tile `preset` (1...7) with its set of angles; another number gives six empty angles.
    GridRulersViewDefault(const platform::Rect& frame, int preset);

    GridRulersViewDefaultDelegate* delegate = nullptr;  // owned elsewhere (the popover's controller)
    int preset() const { return preset_; }

    // Enabled directions in degrees of a preset (1...7), the rest of the six are empty.
    static std::vector<double> presetDirections(int preset);

    void draw(const platform::Rect& dirtyRect) override;
    void mouseDown(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }

private:
    int preset_;
};

// The seven tiles by number.
template <int Preset>
class GridRulersViewDefaultN final : public GridRulersViewDefault {
public:
    explicit GridRulersViewDefaultN(const platform::Rect& frame) : GridRulersViewDefault(frame, Preset) {}
};
using GridRulersViewDefault1 = GridRulersViewDefaultN<1>;
using GridRulersViewDefault2 = GridRulersViewDefaultN<2>;
using GridRulersViewDefault3 = GridRulersViewDefaultN<3>;
using GridRulersViewDefault4 = GridRulersViewDefaultN<4>;
using GridRulersViewDefault5 = GridRulersViewDefaultN<5>;
using GridRulersViewDefault6 = GridRulersViewDefaultN<6>;
using GridRulersViewDefault7 = GridRulersViewDefaultN<7>;

}  // namespace nw
