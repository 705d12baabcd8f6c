#pragma once
// Drag and drop between the program's views through the drag pasteboard.
//
// A source fills Pasteboard::drag() and calls DraggingSession::begin from its mouseDragged.
// The session follows the mouse (it watches the window's dragged and up events as a local
// monitor, so the source still hears them), tells the drop targets under the mouse that the drag
// entered, moved and left them, and on the mouse-up asks the target to perform the drop.
//
// Drop targets are views registered with the pasteboard types they take. A target is asked only
// while the drag pasteboard holds one of its types; the innermost registered view under the
// mouse that takes the drag is the target.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/Image.h"

namespace nw::platform {

class View;
class Window;
class Pasteboard;

using DragOperation = std::uint64_t;
namespace DragOperations {
inline constexpr DragOperation none = 0;
inline constexpr DragOperation copy = 1;
inline constexpr DragOperation link = 2;
inline constexpr DragOperation generic = 4;
inline constexpr DragOperation privateOp = 8;
inline constexpr DragOperation move = 16;
inline constexpr DragOperation deleteOp = 32;
inline constexpr DragOperation every = ~DragOperation(0);
}  // namespace DragOperations

struct DraggingInfo {
  Pasteboard* pasteboard = nullptr;
  /// The mouse in the target view's own coordinates.
  Point location;
  /// The mouse in the target window's base coordinates.
  Point locationInWindow;
  View* source = nullptr;
  DragOperation sourceOperationMask = DragOperations::every;
};

/// What a drop target does; every handler is optional.
struct DropTargetHandlers {
  /// The drag entered or moved over the target: the operation it would perform (none refuses).
  /// Without a handler the target takes the drag with the move operation.
  std::function<DragOperation(const DraggingInfo&)> updated;
  /// The target became (true) or stopped being (false) the target of the drag.
  std::function<void(bool targeted)> targeted;
  /// The drop: true when it was performed.
  std::function<bool(const DraggingInfo&)> perform;
};

namespace DropTargets {
/// Registers `view` (held weakly) as a target for drags carrying any of `types`; replaces an
/// earlier registration of the view.
void registerView(View& view, std::vector<std::string> types, DropTargetHandlers handlers);
void unregisterView(const View& view);
bool isRegistered(const View& view);
}  // namespace DropTargets

class DraggingSession {
 public:
  /// Starts a drag of what Pasteboard::drag() holds from `source`; `ended` hears the performed
  /// operation (none when nobody took the drop). False when a session is already running or the
  /// source has no window.
  static bool begin(View& source, Point locationInWindow, DragOperation sourceMask = DragOperations::every,
                    std::function<void(DragOperation)> ended = {});
  /// Sets the picture that follows the mouse during the drag (a title, a row), shown in a
  /// click-through window with its top left at the mouse; none shows nothing.
  static void setPreview(std::optional<Image> image);
  /// The window showing the preview (null without one); for tests.
  static Window* previewWindow();
  static bool isActive();
  /// The view the drag is over right now (null outside a session or when no target takes it).
  static View* currentTarget();
  /// Ends the session without a drop (the target hears that the drag left).
  static void cancel();
};

}  // namespace nw::platform
