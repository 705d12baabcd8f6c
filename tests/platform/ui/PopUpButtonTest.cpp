// Pop-up buttons: items with tags, choosing by the program (no action) and by the user (action).
#include <gtest/gtest.h>

#include "platform/ui/PopUpButton.h"

namespace nw::platform {
namespace {

TEST(PopUpButtonTest, TheUsersChoiceRunsTheActionTheProgramsDoesNot) {
  PopUpButton popup(Rect{0, 0, 120, 24});
  popup.addItem("System", 0);
  popup.addItem("Light", 1);
  popup.addItem("Dark", 2);
  std::vector<std::string> chosen;
  popup.setAction([&](PopUpButton& p) { chosen.push_back(p.titleOfSelectedItem()); });
  popup.selectItemWithTitle("Dark");
  EXPECT_EQ(popup.indexOfSelectedItem(), 2);
  EXPECT_EQ(popup.selectedTag(), 2);
  EXPECT_TRUE(chosen.empty());
  popup.chooseItemAtIndex(1);
  popup.chooseItemAtIndex(7);  // no such item
  EXPECT_EQ(chosen, (std::vector<std::string>{"Light"}));
  EXPECT_EQ(popup.indexOfItemWithTag(2), 2);
  EXPECT_EQ(popup.indexOfItemWithTitle("Sepia"), -1);
  popup.removeAllItems();
  EXPECT_EQ(popup.indexOfSelectedItem(), -1);
  EXPECT_EQ(popup.selectedTag(), 0);
}

}  // namespace
}  // namespace nw::platform
