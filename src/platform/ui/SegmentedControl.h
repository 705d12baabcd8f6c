#pragma once
// A segmented picker: a row of equally wide segments, each a label or a symbol, of which one is
// selected. A click on a segment selects it and runs the action (a click on the selected one
// runs nothing); setting the selection runs nothing. Arrow keys move the selection while the
// control is first responder. Drawn by the control itself: a rounded track, the selected
// segment as a raised rounded tile, thin separators between unselected neighbours.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace nw::platform {

class SegmentedControl : public View {
 public:
  using Action = std::function<void(SegmentedControl&)>;
  struct Segment {
    std::string label;
    std::optional<Image> symbol;  // a template image, drawn before the label when both are given
    std::string toolTip;
  };

  explicit SegmentedControl(std::vector<Segment> segments, Action action = {}, const Rect& frame = Rect::zero());
  /// Segments with labels only.
  static std::shared_ptr<SegmentedControl> make(const std::vector<std::string>& labels, Action action = {},
                                                const Rect& frame = Rect::zero());
  bool isFlipped() const override { return true; }

  int segmentCount() const { return int(segments_.size()); }
  const Segment& segment(int index) const { return segments_.at(std::size_t(index)); }
  /// -1 when none is selected.
  int selectedSegment() const { return selected_; }
  /// Selects without running the action; out-of-range indexes select nothing.
  void setSelectedSegment(int index);
  void setAction(Action action) { action_ = std::move(action); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  void setFont(const Font& font);
  /// The segment under a point of the view (-1 outside).
  int segmentAt(Point p) const;
  Rect rectForSegment(int index) const;
  /// Wide enough for the widest segment in every slot.
  Size intrinsicSize() const;

  void draw(const Rect& dirty) override;
  void mouseDown(UIEvent& event) override;
  void mouseUp(UIEvent& event) override;
  void keyDown(UIEvent& event) override;
  bool acceptsFirstResponder() const override { return enabled_; }
  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  void choose(int index);
  std::vector<Segment> segments_;
  Action action_;
  int selected_ = -1;
  int pressed_ = -1;
  bool enabled_ = true;
  Font font_ = Font::system(Font::smallSystemFontSize());
};

}  // namespace nw::platform
