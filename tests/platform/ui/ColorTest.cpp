// Standard colours by name: the colour a name gives is the one its accessor gives, in the light
// and in the dark appearance.
#include <gtest/gtest.h>

#include "platform/ui/Color.h"

namespace nw::platform {
namespace {

// Walks a table that pairs each name with a pointer to its accessor and compares the two colours
// in a light pass and then a dark one. The appearance is static state of Color, so the lookup and
// the accessor call both happen inside each pass, after it is set.
TEST(Colors, EachStandardNameGivesItsAccessorsColourInBothAppearances) {
  struct Named {
    const char* name;
    Color (*accessor)();
  };
  const Named standard[] = {
      {"clear", &Color::clear},
      {"black", &Color::black},
      {"white", &Color::white},
      {"systemRed", &Color::systemRed},
      {"systemBlue", &Color::systemBlue},
      {"systemGray", &Color::systemGray},
      {"labelColor", &Color::labelColor},
      {"secondaryLabelColor", &Color::secondaryLabelColor},
      {"tertiaryLabelColor", &Color::tertiaryLabelColor},
      {"separatorColor", &Color::separatorColor},
      {"windowBackgroundColor", &Color::windowBackgroundColor},
      {"textBackgroundColor", &Color::textBackgroundColor},
      {"controlAccentColor", &Color::controlAccentColor},
      {"keyboardFocusIndicatorColor", &Color::keyboardFocusIndicatorColor},
      {"regularMaterial", &Color::regularMaterial},
  };
  for (const bool dark : {false, true}) {
    Color::setDarkAppearance(dark);
    for (const Named& n : standard) {
      const auto named = Color::named(n.name);
      // Stops here on an unknown name, because the lines below dereference the optional.
      ASSERT_TRUE(named.has_value()) << n.name;
      const Color expected = n.accessor();
      EXPECT_EQ(*named, expected) << n.name;
      // Compares the concrete QColor too, so the check doesn't rest on Color's own equality alone.
      EXPECT_EQ(named->toQColor(), expected.toQColor()) << n.name << (dark ? " dark" : " light");
      if (named->isDynamic()) {
        EXPECT_EQ(named->name(), n.name);
      }
    }
  }
  // The setting would outlive this test, so neither appearance is left forced for tests that run
  // later in the process.
  Color::setDarkAppearance(std::nullopt);
}

}  // namespace
}  // namespace nw::platform
