#include "overlay/FormTemplates.h"

namespace nw {

const std::vector<FormContour>& formTemplate(BurmesterForm) {
    static const std::vector<FormContour> none;
    return none;
}

platform::Rect formTemplateBounds(BurmesterForm) { return platform::Rect::zero(); }

}  // namespace nw
