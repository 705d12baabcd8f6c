#pragma once
// Hands the panel the views of its editing sections (pressure mapping, smoothing, modulation,
// rulers, perspective). The application core calls it before it creates the panel.
namespace nw {

void registerEditingSections();

}  // namespace nw
