#pragma once
// A layer of a view's drawing kept as a record of its drawing commands: recording again costs the
// commands but no pixels, and comparing the new record with the old one tells whether the drawing
// changed and where. A layer that changes seldom can also keep its pixels, so that showing it
// again costs one copy of the part that is repainted.
//
//     RecordedLayer guides;
//     if (auto changed = guides.record(bounds().size, [&] { drawGuides(); })) setNeedsDisplayInRect(*changed);
//     ...
//     void draw(const Rect&) override { guides.drawCached(*GraphicsContext::current()); }
//
// Coordinates are the view's (unflipped: origin bottom left, y up). Main thread only.
#include <QImage>
#include <QPicture>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace nw::platform {

class GraphicsContext;

class RecordedLayer {
public:
    // Records what `draw` paints into the current context (a fresh one of `size`, fill and stroke
    // colours black). Answers the area that now differs from the previous record (null when the
    // drawing changed where nothing shows), or none when the drawing is the same command for
    // command. A new size differs everywhere.
    std::optional<Rect> record(Size size, const std::function<void()>& draw);
    // The same for a drawing made of parts drawn one after another, each in a fresh context. A part
    // whose commands stay the same adds nothing to the answered area, wherever it lies: a small
    // mark in a corner of the view would otherwise stretch the area of every change of the rest
    // across the view (and with it each repaint). Recorded before in another number of parts, the
    // layer differs everywhere.
    std::optional<Rect> record(Size size, std::initializer_list<std::function<void()>> parts);

    // Draws the layer's pixels into `context` (the view's own context in a draw pass), rendering
    // first what the records changed (the whole layer at a new size or resolution); a repaint of
    // any part of an unchanged layer is a copy of its pixels.
    void drawCached(GraphicsContext& context);

    bool isEmpty() const;
    // The size of the last record (none yet: zero).
    Size size() const { return size_; }
    // How often pixels were rendered (all of them or the part a record changed).
    std::uint64_t renderCount() const { return renders_; }
    // Forgets the record and the pixels: the next record differs wherever it draws.
    void clear();
    // Solid ink: every pixel the record touches is kept in its own colour at full opacity (for a
    // window that is not blended with what lies below it, where a faint pixel would show as a
    // dark one). Changing it renders all the pixels again at the next draw.
    void setSolidInk(bool solid);
    bool isSolidInk() const { return solidInk_; }

private:
    std::vector<QPicture> parts_;  // in drawing order
    Size size_;
    QImage pixels_;
    double pixelScale_ = 0;
    bool pixelsValid_ = false;
    Rect stalePixels_ = Rect::null();  // view coordinates: to render again before the next copy
    std::uint64_t renders_ = 0;
    bool solidInk_ = false;
};

}  // namespace nw::platform
