// The panel's colour tokens in both appearances: white over the dark panel, black over the light
// one, each at its own strength, resolved anew whenever the appearance changes.
#include <gtest/gtest.h>

#include <functional>

#include "panel/controls/PanelTokens.h"
#include "support/UIActions.h"

namespace nw {
namespace {

using platform::Color;

struct Resolved {
    double white, alpha;
};

Resolved resolvedIn(bool dark, const Color& color) {
    test::ScopedAppearance appearance(dark);
    return {color.whiteComponent(), color.alphaComponent()};
}

TEST(PanelTokens, GreysAreWhiteInTheDarkAndBlackInTheLight) {
    const struct {
        const char* name;
        std::function<Color()> token;
        double dark, light;
    } tokens[] = {
        {"panelPrimaryText", [] { return panelPrimaryText(); }, 0.98, 0.85},
        {"panelTileFill", [] { return panelTileFill(); }, 0.16, 0.06},
        {"panelTileHoverFill", [] { return panelTileHoverFill(); }, 0.20, 0.08},
        {"panelSliderTrack", [] { return panelSliderTrack(); }, 0.20, 0.08},
        {"panelSliderTick", [] { return panelSliderTick(); }, 0.32, 0.15},
        {"panelFieldBorder", [] { return panelFieldBorder(); }, 0.0, 0.09},
        {"panelStroke", [] { return panelStroke(); }, 0.18, 0.08},
        {"panelDynamicColor(0.11, 0.04)", [] { return panelDynamicColor(0.11, 0.04); }, 0.11, 0.04},
    };
    for (const auto& t : tokens) {
        SCOPED_TRACE(t.name);
        const Color color = t.token();
        const auto dark = resolvedIn(true, color), light = resolvedIn(false, color);
        EXPECT_EQ(dark.white, 1.0);
        EXPECT_NEAR(dark.alpha, t.dark, 1e-9);
        EXPECT_EQ(light.white, 0.0);
        EXPECT_NEAR(light.alpha, t.light, 1e-9);
    }
    // Captions and inactive tile icons are small: they keep at least the strength of the panel's
    // usual secondary greys (raised where small text needs it to stay readable).
    for (const auto& [name, token, dark, light] :
         {std::tuple{"panelSecondaryText", &panelSecondaryText, 0.75, 0.55},
          std::tuple{"panelTileIcon", &panelTileIcon, 0.85, 0.60}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolvedIn(true, token()).white, 1.0);
        EXPECT_GE(resolvedIn(true, token()).alpha, dark);
        EXPECT_EQ(resolvedIn(false, token()).white, 0.0);
        EXPECT_GE(resolvedIn(false, token()).alpha, light);
    }
}

// A token is made once and answers for the appearance in which it is drawn, not the one in which
// it was first read.
TEST(PanelTokens, OneTokenFollowsEveryChangeOfAppearance) {
    const Color* first = nullptr;
    {
        test::ScopedAppearance dark(true);
        first = &panelPrimaryText();
        EXPECT_EQ(qt(*first).rgba(), QColor::fromRgbF(1, 1, 1, 0.98).rgba());
    }
    {
        test::ScopedAppearance light(false);
        EXPECT_EQ(&panelPrimaryText(), first);
        EXPECT_EQ(qt(*first).rgba(), QColor::fromRgbF(0, 0, 0, 0.85).rgba());
    }
}

// The number fields' background: a faint white fill and no border in the dark; in the light the
// system's own field colour with a black 9 % border.
TEST(PanelTokens, FieldFillIsTheSystemsFieldColourInTheLight) {
    const auto dark = resolvedIn(true, panelFieldFill());
    EXPECT_EQ(dark.white, 1.0);
    EXPECT_NEAR(dark.alpha, 0.05, 1e-9);
    test::ScopedAppearance light(false);
    EXPECT_EQ(qt(panelFieldFill()).rgba(), qt(Color::textBackgroundColor()).rgba());
}

}  // namespace
}  // namespace nw
