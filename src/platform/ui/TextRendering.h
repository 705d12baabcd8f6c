#pragma once
// Text layout on a QPainter in a y-down box; shared by the graphics context and measuring.
// Internal to the UI layer.

#include <QPainter>
#include <QRectF>
#include <string>

#include "platform/ui/Font.h"

namespace nw::platform::textrendering {

void draw(QPainter& painter, const std::string& text, const QRectF& box, const TextAttributes& attributes);
/// Width of one line, with monospaced digits when the font asks for them.
double lineWidth(const std::string& text, const Font& font);

}  // namespace nw::platform::textrendering
