#pragma once
// The application's own tile images (pressure curves, smoothing algorithms, rulers, perspective
// tools, magnet strengths), drawn as small pictograms in code. Template images take the tint;
// the magnet images carry their own colours.
#include <QColor>
#include <QRectF>
#include <string_view>

class QPainter;

namespace nw {

// Draws the asset into `square`; false when no asset has that name.
bool drawPanelAsset(QPainter& painter, std::string_view name, const QRectF& square, const QColor& tint);
bool hasPanelAsset(std::string_view name);

}  // namespace nw
