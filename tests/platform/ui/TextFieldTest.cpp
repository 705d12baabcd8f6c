// Text fields: typing through the filter, commit on Return and on focus loss, Escape, the
// selection of the field being edited, and labels that let clicks through.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

// Gathers the callbacks of several fields into one list, so a test can check the order of events
// between fields as well as within one.
struct Log {
  std::vector<std::string> events;
  // The callbacks hold a pointer to this Log, so it must stay where it is for as long as the
  // fields can call them. The name is copied into each callback.
  void attach(TextField& f, const std::string& name) {
    f.setOnTextChange([this, name](TextField& t) { events.push_back(name + " change " + t.stringValue()); });
    f.setOnCommit([this, name](TextField& t, TextField::EndReason r) {
      // Each end reason other than the Return key is written as "commit".
      events.push_back(name + (r == TextField::EndReason::returnKey ? " return " : " commit ") + t.stringValue());
    });
    f.setOnCancel([this, name](TextField& t) { events.push_back(name + " cancel " + t.stringValue()); });
    f.setOnFocusChange([this, name](TextField&, bool on) { events.push_back(name + (on ? " focus" : " blur")); });
  }
};

class TextFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeScreens::install(FakeScreens::standardPair());
    window = std::make_unique<Window>(Rect{100, 100, 300, 100}, WindowStyle::titled);
    first = std::make_shared<TextField>(Rect{10, 60, 200, 22});
    second = std::make_shared<TextField>(Rect{10, 20, 200, 22});
    window->contentView()->addSubview(first);
    window->contentView()->addSubview(second);
    window->makeKeyAndOrderFront();
    // The callbacks are attached after the window is shown and made key, so events from showing it
    // are not in the log.
    log.attach(*first, "first");
    log.attach(*second, "second");
  }
  void TearDown() override {
    // The window goes while the log is still alive, so a callback that runs during closing still
    // has a place to write.
    window.reset();
    FakeScreens::uninstall();
  }
  // Sends the press straight to the field's Qt widget and returns once it has been handled. It
  // does not pass through the window's own event routing, so the caller names the field that gets
  // the key.
  static void key(TextField& f, int qtKey, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(f.hostedQtWidget(), &press);
  }
  static void type(TextField& f, const std::string& text) {
    // The key code is Key_A for every character, and the text of the event carries what is typed.
    // Each char becomes one QChar, so this suits ASCII text only.
    for (char c : text) key(f, Qt::Key_A, QString(QChar(c)));
  }

  std::unique_ptr<Window> window;
  std::shared_ptr<TextField> first, second;
  Log log;
};

TEST_F(TextFieldTest, TheFilterDecidesWhatEachEditKeeps) {
  first->setPlaceholderString("Name");
  EXPECT_EQ(first->placeholderString(), "Name");
  first->setFilter([](const std::string& proposed) {
    std::string digits;
    for (char c : proposed)
      if (c >= '0' && c <= '9') digits += c;
    return digits;
  });
  ASSERT_TRUE(first->beginEditing());
  // "1" is kept. "a" proposes "1a", which the filter cuts back to "1", so no change is reported.
  // "2" then gives "12".
  type(*first, "1a2");
  EXPECT_EQ(first->stringValue(), "12");
  EXPECT_EQ(log.events, (std::vector<std::string>{"first focus", "first change 1", "first change 12"}))
      << "an edit the filter took back is no change";
  first->setStringValue("7");
  EXPECT_EQ(log.events.size(), 3u) << "setting the text is not an edit";
}

TEST_F(TextFieldTest, ReturnCommitsAndKeepsEditing) {
  first->beginEditing();
  type(*first, "ab");
  key(*first, Qt::Key_Return);
  EXPECT_TRUE(first->isEditing());
  EXPECT_EQ(TextField::editingField(window.get()), first.get());
  // A range is a start and a length, so {0, 2} covers both letters of "ab".
  EXPECT_EQ(first->selectedRange(), (TextField::Range{0, 2})) << "the text is selected after Return";
  EXPECT_EQ(log.events.back(), "first return ab");
}

TEST_F(TextFieldTest, EscapePutsBackTheTextAndEndsEditingWithoutCommit) {
  first->setStringValue("old");
  first->beginEditing();
  // With the whole text selected, the first typed letter replaces "old", so the changes read n,
  // ne, new.
  first->selectAll();
  type(*first, "new");
  key(*first, Qt::Key_Escape);
  EXPECT_EQ(first->stringValue(), "old");
  EXPECT_FALSE(first->isEditing());
  EXPECT_EQ(TextField::editingField(window.get()), nullptr);
  // The blur comes before the cancel, and the cancel callback already sees the restored text. No
  // commit is logged.
  EXPECT_EQ(log.events, (std::vector<std::string>{"first focus", "first change n", "first change ne",
                                                  "first change new", "first blur", "first cancel old"}));
}

TEST_F(TextFieldTest, LosingTheFocusCommitsOnce) {
  first->beginEditing();
  type(*first, "x");
  // Starting to edit the second field ends the first one completely, blur and then commit, before
  // the second reports its focus.
  second->beginEditing();
  EXPECT_FALSE(first->isEditing());
  EXPECT_EQ(TextField::editingField(window.get()), second.get());
  EXPECT_EQ(window->firstResponder(), second.get());
  // Ending from outside (a click elsewhere in the panel) commits, and only once.
  second->endEditing();
  // Editing has already ended, so this call adds nothing to the log. The one commit of the second
  // field carries an empty text, which is why its entry ends in a space.
  second->endEditing();
  EXPECT_EQ(log.events, (std::vector<std::string>{"first focus", "first change x", "first blur", "first commit x",
                                                  "second focus", "second blur", "second commit "}));
  EXPECT_EQ(window->firstResponder(), nullptr);
}

// A text longer than a line edit's default limit (32,767 characters) stays whole through an edit.
TEST_F(TextFieldTest, ALongTextIsNotCutByAnEdit) {
  const std::string text(40000, 'n');
  first->setStringValue(text);
  first->beginEditing();
  // A length of 0 puts the caret at the end, so that the typed "!" is appended and replaces
  // nothing.
  first->setSelectedRange({40000, 0});
  type(*first, "!");
  key(*first, Qt::Key_Return);
  EXPECT_EQ(first->stringValue().size(), 40001u);
  // Compared as a bool, so that a failure does not print two texts of 40,000 characters.
  EXPECT_TRUE(first->stringValue() == text + "!");
}

TEST_F(TextFieldTest, TheSelectionCountsUtf16UnitsAndIsClamped) {
  first->setStringValue("h\xC3\xA9llo \xF0\x9F\x96\x8A");  // "héllo" and a pen outside the BMP
  first->beginEditing();
  first->selectAll();
  // Five letters, a space and a surrogate pair for the pen make 8 units, while the same text takes
  // 11 bytes in UTF-8.
  EXPECT_EQ(first->selectedRange(), (TextField::Range{0, 8}));
  first->setSelectedRange({1, 100});
  // From position 1 only 7 of the 8 units remain, so the length of 100 is cut to 7 and the start
  // is kept.
  EXPECT_EQ(first->selectedRange(), (TextField::Range{1, 7}));
  first->setSelectedRange({3, 0});
  EXPECT_EQ(first->selectedRange(), (TextField::Range{3, 0}));
}

// Stands behind the labels and counts the presses that reach it.
struct Catcher : View {
  using View::View;
  int downs = 0;
  void mouseDown(UIEvent&) override { ++downs; }
};

struct DoubleClickField : TextField {
  using TextField::TextField;
  int doubleClicks = 0;
  // A double click on a field that is not editable is counted and goes no further. Any other press
  // takes the usual path of TextField.
  void mouseDown(UIEvent& e) override {
    if (e.clickCount == 2 && !isEditable()) {
      ++doubleClicks;
      return;
    }
    TextField::mouseDown(e);
  }
};

TEST_F(TextFieldTest, LabelsLetClicksThroughAndSubclassesSeeThemFirst) {
  auto row = std::make_shared<Catcher>(Rect{0, 0, 300, 18});
  window->contentView()->addSubview(row);
  auto label = TextField::makeLabel("Title", Rect{0, 0, 100, 18});
  row->addSubview(label);
  // The point lies inside both the label and the row, and the row gets the press.
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {10, 5}));
  EXPECT_EQ(row->downs, 1);
  EXPECT_FALSE(label->isEditing());

  auto field = std::make_shared<DoubleClickField>(Rect{150, 0, 100, 18});
  field->setEditable(false);
  field->setSelectable(false);
  row->addSubview(field);
  // The last two arguments are the modifier flags and the click count, so this is a plain double
  // click.
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {160, 5}, 0, 2));
  EXPECT_EQ(field->doubleClicks, 1);
  EXPECT_EQ(row->downs, 1) << "the override ended the event";
  field->setEditable(true);
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {160, 5}, 0, 1));
  EXPECT_TRUE(field->isEditing()) << "a click on an editable field starts editing";
}

}  // namespace
}  // namespace nw::platform
