/*
 * Attaches a callback to each listed frame property for as long as the handlers member lives. The
 * save callback is copied into the watches that share it, while the padding mode gets a callback
 * of its own.
 */
#include "panel/sections/FramePersistHandlers.h"

#include "settings/SettingsStore.h"

namespace nw {

FramePersistHandlers::FramePersistHandlers(SettingsStore& s, std::function<void()> persist,
                                           std::function<void()> syncPaddingMode) {
    auto& h = handlers_;
    h.watch(s.frameEnabledProperty(), persist);
    h.watch(s.frameBoundsOriginProperty(), persist);
    h.watch(s.frameBoundsSizeProperty(), persist);
    h.watch(s.framePaddingModeProperty(), std::move(syncPaddingMode));
    h.watch(s.framePaddingTopProperty(), persist);
    h.watch(s.framePaddingRightProperty(), persist);
    h.watch(s.framePaddingBottomProperty(), persist);
    h.watch(s.framePaddingLeftProperty(), persist);
    h.watch(s.frameGuideTypeProperty(), [&s, persist] {
        // The variants of one kind mean nothing to another.
        if (s.frameGuideSubVariant() != 0) s.setFrameGuideSubVariant(0);
        // Called whether or not the variant had to be reset, so a new guide kind is saved even
        // when the variant was already 0.
        persist();
    });
    h.watch(s.frameGuideSubVariantProperty(), persist);
    h.watch(s.frameGuideFlipHProperty(), persist);
    h.watch(s.frameGuideFlipVProperty(), persist);
    h.watch(s.frameGuideRotationProperty(), persist);
    h.watch(s.frameShowRulersProperty(), persist);
}

}  // namespace nw
