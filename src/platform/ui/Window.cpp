#include <optional>
#include "platform/Geometry.h"
namespace nw::platform::detail {
std::optional<Rect> keyWindowFrame() { return std::nullopt; }
}
