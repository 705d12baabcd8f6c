#pragma once
// The shared colour panel and colour wells. An active colour well is the panel's target: each
// colour the user picks in the panel becomes the well's colour and runs the well's action. Only
// one well is active at a time; clicking a well activates it (and shows the panel) or, when it
// is active, deactivates it. Closing the panel (Escape, its close button, orderOut) deactivates
// the active well; the colours picked until then stay. Tab reaches a well; Space or Return then
// does what a click does.

#include <QColorDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace nw::platform {

class ColorPanel {
 public:
  static ColorPanel& shared();

  Color color() const { return color_; }
  /// Shows a colour without telling the target.
  void setColor(const Color& color);
  bool showsAlpha() const { return showsAlpha_; }
  void setShowsAlpha(bool v);
  bool isVisible() const;
  void orderFront();
  /// Shows the panel as belonging to `owner`'s window (a well's): the window manager keeps it
  /// above that window, also when a click brings the window forward. Until the user moves it, it
  /// opens beside that window, clear of `keepClear` (the well and what belongs with it).
  void orderFront(QWidget* owner, QWidget* keepClear = nullptr);
  /// Closes the panel; its target lets go of it.
  void orderOut();
  /// Raises the shown panel over the program's windows raised so far (the windows' restacking
  /// puts it in its level's place among them); a closed panel stays closed.
  void raiseIfShown();
  /// The panel's frame with the window manager's decoration (screen coordinates); none before it
  /// was first shown. A closed panel keeps it and opens there again.
  std::optional<Rect> frame() const;
  /// Moves the panel, shown or closed, so that its decorated frame begins at `origin`.
  void setFrameOrigin(Point origin);
  /// The panel's window level (above windows of lower levels while shown) and its behaviour
  /// flags, as the platform's windows have them.
  int level() const { return level_; }
  void setLevel(int level);
  std::uint64_t collectionBehavior() const { return collection_; }
  void setCollectionBehavior(std::uint64_t behavior) { collection_ = behavior; }
  bool becomesKeyOnlyIfNeeded() const { return keyOnlyIfNeeded_; }
  void setBecomesKeyOnlyIfNeeded(bool v) { keyOnlyIfNeeded_ = v; }
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool v) { hidesOnDeactivate_ = v; }

  /// The panel's target: `owner` identifies it (the active well); null clears it. `closed` runs
  /// when the panel closes while `owner` is the target (the target is cleared by then).
  void setTarget(const void* owner, std::function<void(const Color&)> handler, std::function<void()> closed = {});
  const void* target() const { return target_; }

  /// Where a panel of `size` (with its decoration) opens beside `window` on the work area
  /// `visible`: to the right or the left of it, its top at the window's, where the panel fits
  /// beside the whole window; on a screen too small for that, where it covers no part of
  /// `keepClear` and as little of the window as it can. Where there is room it covers none of the
  /// program's `floating` panels either. Always within `visible` as far as its size allows. Qt's
  /// global coordinates (y down).
  static QRect placeBeside(QSize size, const QRect& window, const QRect& keepClear, const QRect& visible,
                           const std::vector<QRect>& floating = {});

  /// The user picked a colour (the Qt dialog calls this; so can tests): it becomes the panel's
  /// colour and goes to the target.
  void pickColor(const Color& color);

 private:
  ColorPanel() = default;
  void ensureDialog();
  // Beside the owner's window, clear of the program's floating panels, unless the user has moved
  // the panel since it was placed there.
  void placeBeside(QWidget* owner, QWidget* keepClear);
  // The panel closed, by the user or by orderOut: no target is left.
  void closed();
  Color color_ = Color::white();
  bool showsAlpha_ = true;
  bool visible_ = false;
  int level_ = 3;  // the floating level
  std::uint64_t collection_ = 0;
  bool keyOnlyIfNeeded_ = true;
  bool hidesOnDeactivate_ = true;
  bool settingDialog_ = false;
  // Where the panel was last put, and whether the user has moved it since: the user's place wins.
  std::optional<QPoint> placedAt_;
  bool movedByUser_ = false;
  QPoint decorationOffset_;  // the client area's top left within the panel's frame
  const void* target_ = nullptr;
  std::function<void(const Color&)> handler_;
  std::function<void()> closedHandler_;
  std::unique_ptr<QColorDialog> dialog_;
};

class ColorWell : public View {
 public:
  explicit ColorWell(const Rect& frame = Rect::zero());
  ~ColorWell() override;

  Color color() const { return color_; }
  /// Shows a colour (the action does not run); an active well passes it on to the panel.
  void setColor(const Color& color);
  void setAction(std::function<void(ColorWell&)> action) { action_ = std::move(action); }
  bool isActive() const { return active_; }
  /// Becomes the panel's target and shows the panel with the well's colour.
  void activate();
  void deactivate();
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  /// Whether the panel offers an opacity control while the well is active (on by default); a
  /// well whose colour's opacity is set elsewhere turns it off.
  bool supportsAlpha() const { return supportsAlpha_; }
  void setSupportsAlpha(bool v);
  /// What the panel opened from this well must leave visible besides the well (the controls that
  /// belong with it); the well alone by default.
  void setPanelKeepsClear(std::weak_ptr<View> view) { keepClear_ = std::move(view); }
  /// With the keyboard the well draws itself this far within its frame (points): the focus ring
  /// (2 points) goes round it with a gap of 2 points.
  static constexpr double kFocusInset = 4;

  void draw(const Rect& dirty) override;
  void mouseDown(UIEvent& event) override;
  void keyDown(UIEvent& event) override;
  bool acceptsFirstResponder() const override { return enabled_; }
  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  void toggleActive();
  Color color_ = Color::white();
  std::function<void(ColorWell&)> action_;
  bool active_ = false;
  bool enabled_ = true;
  bool supportsAlpha_ = true;
  std::weak_ptr<View> keepClear_;
};

}  // namespace nw::platform
