/*
 * Hands out fixed outline tables by form and measures them. The tables are constants filled from
 * the included number lists, and callers get references to them, so a lookup copies no points. The
 * bounds are worked out from the same tables anew on each call.
 */
#include "overlay/FormTemplates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nw {

using platform::Point;

namespace {

// The outlines were drawn once and are kept as data (see tools/make_form_templates.py).
const std::vector<FormContour> kOne{FormContour{
#include "overlay/forms/one_outer.inc"
}};
const std::vector<FormContour> kTwo{FormContour{
#include "overlay/forms/two_outer.inc"
                                    },
                                    FormContour{
#include "overlay/forms/two_inner.inc"
                                    }};
const std::vector<FormContour> kThree{FormContour{
#include "overlay/forms/three_outer.inc"
                                      },
                                      FormContour{
#include "overlay/forms/three_inner.inc"
                                      }};

}  // namespace

const std::vector<FormContour>& formTemplate(BurmesterForm form) {
    switch (form) {
    case BurmesterForm::one: return kOne;
    case BurmesterForm::two: return kTwo;
    case BurmesterForm::three: return kThree;
    }
    return kOne;
}

platform::Rect formTemplateBounds(BurmesterForm form) {
    // The bounds start inside out, so the first point sets all four. A form without points leaves
    // them infinite and ends in the zero rectangle. Points from (-0.5, -0.2) to (0.5, 0.2) give a
    // size of 1 by 0.4.
    double lx = std::numeric_limits<double>::infinity(), ly = lx, hx = -lx, hy = -lx;
    for (const auto& contour : formTemplate(form))
        for (const Point& p : contour) {
            lx = std::min(lx, p.x);
            hx = std::max(hx, p.x);
            ly = std::min(ly, p.y);
            hy = std::max(hy, p.y);
        }
    if (!std::isfinite(lx) || !std::isfinite(hx) || !std::isfinite(ly) || !std::isfinite(hy))
        return platform::Rect::zero();
    return {lx, ly, hx - lx, hy - ly};
}

}  // namespace nw
