// The legacy text fields: the plain field's cells and missing focus ring, and the field that
// reads as a label until a double click asks its delegate to make it editable.
#include <gtest/gtest.h>

#include "legacy/DoubleClickEditableTextField.h"
#include "legacy/TextField.h"
#include "support/LegacyFixture.h"

namespace nw {
namespace {

using platform::Rect;
using platform::UIEventType;

class TextFieldTest : public test::LegacyWidgetFixture {};

// Makes the field editable on request and back, as a preset row does.
struct EditingDelegate : DoubleClickEditableTextFieldDelegate {
    DoubleClickEditableTextField* field = nullptr;
    int enables = 0, disables = 0;
    void enableEditing() override {
        ++enables;
        field->setEditable(true);
        field->setSelectable(true);
        field->selectAll();
        field->setNeedsDisplay();
    }
    void disableEditing() override {
        ++disables;
        field->setEditable(false);
        field->setSelectable(false);
        field->setNeedsDisplay();
    }
};

TEST_F(TextFieldTest, NeverShowsAFocusRing) {
    auto field = place<TextField>(Rect{20, 20, 120, 22});
    field->setFocusRingMaskBounds(Rect{1, 2, 30, 40});
    EXPECT_EQ(field->focusRingMaskBounds(), (Rect{0, 0, 0, 0}));
    EXPECT_FALSE(field->isBezeled());
}

TEST_F(TextFieldTest, CellIsReplacedOnlyByAnotherKindAndKeepsTheText) {
    auto field = place<TextField>(Rect{20, 20, 120, 22});
    EXPECT_EQ(field->cell(), TextField::Cell::rounded);
    field->setStringValue("Brush");
    field->installCell(TextField::Cell::numberBox);
    EXPECT_EQ(field->cell(), TextField::Cell::numberBox);
    EXPECT_EQ(field->stringValue(), "Brush");
    field->installCell(TextField::Cell::numberBox);
    EXPECT_EQ(field->cell(), TextField::Cell::numberBox);
    EXPECT_EQ(field->cornerRadius(), 2.5);
}

TEST_F(TextFieldTest, DoubleClickOnTheLabelAsksTheDelegateOnly) {
    auto field = place<DoubleClickEditableTextField>(Rect{20, 20, 160, 22});
    field->setStringValue("Ink pen");
    EditingDelegate delegate;
    delegate.field = field.get();
    field->doubleClickEditableDelegate = &delegate;
    field->awakeFromNib();
    EXPECT_EQ(delegate.disables, 1);
    EXPECT_FALSE(field->isEditable());

    test::click(*field, test::centerOf(*field));  // a single click: ordinary handling
    EXPECT_EQ(delegate.enables, 0);
    EXPECT_FALSE(field->isEditing());

    test::click(*field, test::centerOf(*field), 0, 2);
    EXPECT_EQ(delegate.enables, 1);
    EXPECT_TRUE(field->isEditable());
    EXPECT_EQ(field->selectedRange(), (platform::TextField::Range{0, 7}));

    // Already editable: the platform's handling (editing starts), the delegate is not asked.
    test::click(*field, test::centerOf(*field), 0, 2);
    EXPECT_EQ(delegate.enables, 1);
    EXPECT_TRUE(field->isEditing());

    delegate.disableEditing();
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->isEditable());

    test::saveScreenshot(*window, "legacy-text-fields");
}

TEST_F(TextFieldTest, DoubleClickWithoutDelegateChangesNothing) {
    auto field = place<DoubleClickEditableTextField>(Rect{20, 20, 160, 22});
    field->setStringValue("Ink pen");
    field->setEditable(false);  // still selectable: an ordinary click would start editing
    test::click(*field, test::centerOf(*field), 0, 2);
    EXPECT_FALSE(field->isEditable());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->selectedRange().length, 0);
    test::click(*field, test::centerOf(*field));
    EXPECT_TRUE(field->isEditing());  // the single click got the ordinary handling
}

}  // namespace
}  // namespace nw
