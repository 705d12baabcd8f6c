// The precise-angle editor of the perspective section: the slot rules, then checkboxes clicked,
// angles typed and scrubbed, presets applied while a field is edited; the store, the saved key and
// the overlay's precise angles afterwards.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "panel/controls/SymbolButton.h"
#include "panel/sections/AngleTextField.h"
#include "panel/sections/AngleVisualizationView.h"
#include "panel/sections/PreciseAngleRules.h"
#include "panel/sections/support/PerspectiveSectionFixture.h"

namespace nw {
namespace {

using test::click;

using namespace precise_angles;
using AngleState = GridRulersAngleState;

std::shared_ptr<Angle> angle(AngleState state, std::optional<double> theta) { return std::make_shared<Angle>(state, theta); }

// (state, theta) of each entry.
std::vector<AngleSpec> specs(const AngleList& list) {
    // Copies the values out of the shared objects. Lists can then be compared by content and not
    // by pointer, and a list taken earlier stays as it was when the angles are replaced. Entries
    // must not be null.
    std::vector<AngleSpec> out;
    for (const auto& a : list) out.emplace_back(a->state, a->theta);
    return out;
}

TEST(PreciseAngleRules, FieldText) {
    // The text keeps four significant digits, not two decimals: 33.3333 gives 33.33, but 359.99
    // gives 360. Values beyond a full turn are held at 360 or -360. A slot in state None is blank
    // even if it has an angle, and so is an enabled slot without one, while a disabled slot still
    // shows its angle.
    const std::pair<std::shared_ptr<Angle>, std::string> cases[] = {
        {angle(AngleState::Enabled, 45), "45"},        {angle(AngleState::Enabled, -30), "-30"},
        {angle(AngleState::Enabled, 22.5), "22.5"},    {angle(AngleState::Enabled, 33.3333), "33.33"},
        {angle(AngleState::Enabled, 359.99), "360"},   {angle(AngleState::Disabled, 720), "360"},
        {angle(AngleState::Editing, -400), "-360"},    {angle(AngleState::None, 45), ""},
        {angle(AngleState::Enabled, std::nullopt), ""}, {angle(AngleState::Disabled, 0), "0"},
    };
    for (const auto& [a, text] : cases) EXPECT_EQ(angleFieldText(*a), text) << text;
}

TEST(PreciseAngleRules, CommitScrubAndToggle) {
    // One slot for each state other than Enabled, and only three slots, so the same list also
    // shows which edits fill up to six.
    const AngleList three = {angle(AngleState::Disabled, 10), angle(AngleState::Editing, 20), angle(AngleState::None, std::nullopt)};
    // A number enables the slot whatever its state was, is held within -360 to 360 and is stored
    // unrounded. Empty text clears the slot to None. Text that is not entirely a number, such as
    // "-", " 5" or "5x", leaves both angle and state alone, so slot 0 stays Disabled at 10.
    struct Commit {
        std::string text;
        int index;
        AngleSpec slot;
    } commits[] = {
        {"22.5", 0, {AngleState::Enabled, 22.5}},   {"33.3333", 0, {AngleState::Enabled, 33.3333}}, {"720", 2, {AngleState::Enabled, 360}},
        {"-400", 2, {AngleState::Enabled, -360}},   {"", 0, {AngleState::None, std::nullopt}},      {"5", 1, {AngleState::Enabled, 5}},
        {"-", 0, {AngleState::Disabled, 10}},       {".", 1, {AngleState::Editing, 20}},            {"1.2.3", 0, {AngleState::Disabled, 10}},
        {" 5", 0, {AngleState::Disabled, 10}},      {"5x", 0, {AngleState::Disabled, 10}},          {"-.5", 2, {AngleState::Enabled, -0.5}},
    };
    for (const auto& c : commits) {
        const AngleList out = anglesAfterCommit(c.text, c.index, three);
        ASSERT_EQ(out.size(), 6u) << c.text;  // padded to six
        EXPECT_EQ(specs(out)[std::size_t(c.index)], c.slot) << c.text;
        EXPECT_EQ(out[5]->state, AngleState::None);
    }
    // A scrub keeps the state Editing in a slot that has it and enables the others. Slot 4 lies
    // beyond the three entries, so the list has to be filled up before it can be set.
    EXPECT_EQ(specs(anglesAfterScrub(30, 1, three))[1], (AngleSpec{AngleState::Editing, 30}));
    EXPECT_EQ(specs(anglesAfterScrub(30, 0, three))[0], (AngleSpec{AngleState::Enabled, 30}));
    EXPECT_EQ(specs(anglesAfterScrub(-5, 4, three))[4], (AngleSpec{AngleState::Enabled, -5}));

    // Toggling keeps the angle where there is one. Editing counts as checked, so slot 1 goes to
    // Disabled at 20; the empty slot 2 has no angle and starts at 0.
    EXPECT_EQ(specs(*anglesAfterToggle(0, three))[0], (AngleSpec{AngleState::Enabled, 10}));
    EXPECT_EQ(specs(*anglesAfterToggle(1, three))[1], (AngleSpec{AngleState::Disabled, 20}));
    EXPECT_EQ(specs(*anglesAfterToggle(2, three))[2], (AngleSpec{AngleState::Enabled, 0}));
    // Unlike commit and scrub, a toggle does not fill up the list: index 3 is past the end of
    // three entries and gives no list at all, just as a negative index does.
    EXPECT_EQ(anglesAfterToggle(3, three), std::nullopt);
    EXPECT_EQ(anglesAfterToggle(-1, three), std::nullopt);
    // Every edit makes new objects: the old list is untouched.
    EXPECT_EQ(three[0]->state, AngleState::Disabled);
    EXPECT_NE(anglesAfterToggle(1, three)->at(0), nullptr);
}

TEST(PreciseAngleRules, PresetsAndPreviewColours) {
    // Row p holds the angles of preset p, and the slots after them must be None. The loop runs to
    // kPresetCount, so another preset needs another row here, or pairs[p] would read past the end.
    const std::vector<double> pairs[] = {{0, 90}, {45, -45}, {0, 90, 45, -45}, {0, 90, 30, -30},
                                         {0, 90, 60, -60}, {0, 90, 15, -15}, {0, 90, 75, -75}};
    for (int p = 0; p < kPresetCount; ++p) {
        const AngleList list = presetAngles(p);
        ASSERT_EQ(list.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            if (i < pairs[p].size()) EXPECT_EQ(specs(list)[i], (AngleSpec{AngleState::Enabled, pairs[p][i]})) << p;
            else EXPECT_EQ(specs(list)[i], (AngleSpec{AngleState::None, std::nullopt})) << p;
        }
    }
    // Fixes the appearance so that the colours compared below are resolved under the same one.
    platform::Color::setDarkAppearance(false);
    // The state Editing alone gives the accent colour, without a highlighted index. It serves as
    // the reference for the next line, where a disabled angle gets the same colour because its
    // index, 2, is the highlighted one.
    const QColor accent = AngleVisualizationView::lineColor(*angle(AngleState::Editing, 0), 0, std::nullopt);
    EXPECT_EQ(AngleVisualizationView::lineColor(*angle(AngleState::Disabled, 45), 2, 2), accent);  // highlighted
    // With another index highlighted, the disabled line falls back to its faint colour. The
    // tolerance leaves room for alpha kept in 8 bits, where 0.15 becomes 38/255, about 0.149.
    EXPECT_NEAR(AngleVisualizationView::lineColor(*angle(AngleState::Disabled, 45), 2, 1).alphaF(), 0.15, 0.01);
    EXPECT_NEAR(AngleVisualizationView::lineColor(*angle(AngleState::Enabled, 45), 2, std::nullopt).alphaF(), 0.4, 0.01);
    platform::Color::setDarkAppearance(std::nullopt);
}

// Opens the section on the precise angles and reads each slot in three places: the settings, the
// widgets and the overlay. The tests compare these because an edit can reach them at different
// times.
class PreciseAngleEditorTest : public test::PerspectiveSectionFixture {
protected:
    PerspectiveSectionView& openAngles() { return openWith(P::PreciseAngles); }
    // Reads the settings object, not the saved key, so it also sees steps that have not been saved
    // yet. Without a list it returns an empty one, so check the size or use at() before relying on
    // a slot.
    AngleList storedAngles() const { return settings->perspectivePreciseAnglesData().value_or(AngleList{}); }
    std::string fieldText(int i) const { return view->angleField(i)->field()->text(); }
    std::string checkbox(int i) const { return view->angleCheckbox(i)->look().symbol; }
    // The angles the overlay snaps to and draws.
    std::vector<AngleSpec> overlayAngles() { return specs(tools().preciseAngles.angles); }
    // Returns the child widget found at the middle of the field, or null if there is none. While
    // the field is not being edited this is the layer that takes the drags, not the line edit.
    QWidget* dragLayer(int i) {
        PanelNumberField* f = view->angleField(i)->field();
        return f->childAt(QPoint(f->width() / 2, f->height() / 2));
    }
};

TEST_F(PreciseAngleEditorTest, WithoutAStoredListACheckboxStoresSixSlots) {
    // The overlay has angles before anything is stored. They are kept here to show that the click
    // really replaces them.
    const auto before = overlayAngles();
    openAngles();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fieldText(i), "");
        EXPECT_EQ(checkbox(i), "circle");
    }
    for (const auto& a : view->currentAngles()) EXPECT_EQ(a->state, AngleState::None);  // the preview: the dot alone
    // Checking one empty slot gives it 0 degrees and stores the whole list of six, the other five
    // as None.
    click(view->angleCheckbox(2));
    settle();
    const auto list = specs(storedAngles());
    ASSERT_EQ(list.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(list[i], (i == 2 ? AngleSpec{AngleState::Enabled, 0.0} : AngleSpec{AngleState::None, std::nullopt})) << i;
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(stored().contains("perspectivePreciseAnglesData"));
    EXPECT_NE(overlayAngles(), before);
    EXPECT_EQ(overlayAngles(), list);  // the overlay's angles are replaced
    EXPECT_EQ(checkbox(2), "checkmark.circle.fill");
    EXPECT_EQ(fieldText(2), "0");
}

TEST_F(PreciseAngleEditorTest, UncheckingKeepsTheAngleAndCheckingRestoresIt) {
    settings->setPerspectivePreciseAnglesData(presetAngles(1));  // 45, -45
    openAngles();
    // Unchecking changes the state only. The 45 stays in the slot and in its field, which is why
    // the second click can bring it back where an empty slot would start at 0.
    click(view->angleCheckbox(0));
    settle();
    EXPECT_EQ(specs(storedAngles())[0], (AngleSpec{AngleState::Disabled, 45}));
    EXPECT_EQ(fieldText(0), "45");
    EXPECT_EQ(checkbox(0), "circle");
    EXPECT_EQ(overlayAngles()[0], (AngleSpec{AngleState::Disabled, 45}));
    click(view->angleCheckbox(0));
    settle();
    EXPECT_EQ(specs(storedAngles())[0], (AngleSpec{AngleState::Enabled, 45}));
    EXPECT_EQ(saves, 2);
}

TEST_F(PreciseAngleEditorTest, TypedAnglesAreStoredClampedAndShown) {
    // All six slots are given, because a shorter list would be shown as six empty ones.
    settings->setPerspectivePreciseAnglesData(AngleList{angle(AngleState::Enabled, 0), angle(AngleState::Disabled, 90),
                                                        angle(AngleState::None, std::nullopt), angle(AngleState::None, std::nullopt),
                                                        angle(AngleState::None, std::nullopt), angle(AngleState::None, std::nullopt)});
    openAngles();
    // The cases run in order on the same list, so a later one can depend on an earlier one:
    // "1.2.3" is expected to leave 15 because the case before it typed 15 into that slot. The slot
    // keeps the full 33.3333 while the field shows 33.33.
    struct Case {
        int index;
        std::string typed;
        AngleSpec slot;
        std::string shown;
    } cases[] = {
        {0, "22.5", {AngleState::Enabled, 22.5}, "22.5"},   {0, "33.3333", {AngleState::Enabled, 33.3333}, "33.33"},
        {3, "22,5", {AngleState::Enabled, 22.5}, "22.5"},   // the decimal comma of a German keypad
        {2, "720", {AngleState::Enabled, 360}, "360"},      {2, "-400", {AngleState::Enabled, -360}, "-360"},
        {1, "15", {AngleState::Enabled, 15}, "15"},          // a Disabled slot is enabled by typing
        {1, "1.2.3", {AngleState::Enabled, 15}, "15"},       // not a number: kept
        {0, "", {AngleState::None, std::nullopt}, ""},       // emptied
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int before = saves;
        test::typeInto(view->angleField(c.index)->field(), c.typed);
        settle();
        EXPECT_EQ(specs(storedAngles())[std::size_t(c.index)], c.slot);
        EXPECT_EQ(fieldText(c.index), c.shown);
        EXPECT_EQ(overlayAngles()[std::size_t(c.index)], c.slot);
        // A lower bound only, as a commit may save more than once. It holds for the rejected text
        // too, which saves although its slot stays the same.
        EXPECT_GE(saves, before + 1);
        EXPECT_EQ(checkbox(c.index), c.slot.first == AngleState::Enabled ? "checkmark.circle.fill" : "circle");
    }
    // While a field has the focus its slot is the one highlighted in the preview.
    test::typeInto(view->angleField(4)->field(), "7", false, false);
    EXPECT_EQ(view->editingAngleIndex(), 4);
    view->angleField(4)->field()->lineEdit()->clearFocus();  // leaving commits
    settle();
    EXPECT_EQ(view->editingAngleIndex(), std::nullopt);
    EXPECT_EQ(specs(storedAngles())[4], (AngleSpec{AngleState::Enabled, 7}));
}

TEST_F(PreciseAngleEditorTest, ScrubbingGivesWholeDegreesAndSavesOnceAtTheEnd) {
    openAngles();
    // xs are distances from the press, not from the previous move. Each case starts from the value
    // the one before left: with Shift, 25 + 2 * 5 = 35 and 25 + 2 * 10 = 45; with Meta, 45 + 4 * 5
    // = 65, then 45 + 4 * 100 = 445, held at 360. Once past 3 pt the whole distance counts, so the
    // move to 4 gives 4 and not 1.
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::vector<double> xs;
        std::vector<double> steps;  // the slot's value after each move
    } cases[] = {
        {Qt::NoModifier, {2, 4, 10.4, 25}, {0, 4, 10, 25}},  // starts from 0 after 3 pt, whole degrees
        {Qt::ShiftModifier, {5, 10}, {35, 45}},              // twice as fast
        {Qt::MetaModifier, {5, 100, 200}, {65, 360, 360}},  // four times, held at 360
    };
    for (const auto& c : cases) {
        // Fetched anew for each case, since the section may have been updated after the previous
        // release.
        QWidget* layer = dragLayer(1);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer, view->angleField(1)->field()->lineEdit());
        const int before = saves;
        const auto overlayBefore = overlayAngles();
        const QPointF at(layer->width() / 2.0, layer->height() / 2.0);
        // Sends the event straight to the layer with the modifiers of the case. Local and global
        // position are derived from the same point, so a widget may use either to measure the
        // drag.
        auto send = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at + QPointF(x, 0), layer->mapToGlobal(at + QPointF(x, 0)), button, buttons,
                          c.modifiers);
            QApplication::sendEvent(layer, &e);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            send(QEvent::MouseMove, c.xs[i], Qt::NoButton, Qt::LeftButton);
            settle();
            // A first move below the threshold leaves the slot without an angle, so the 0 listed
            // for it in steps is never compared.
            if (c.xs[i] < 3 && i == 0) continue;  // not a scrub yet
            EXPECT_EQ(storedAngles().at(1)->theta, c.steps[i]) << i;
            EXPECT_EQ(view->editingAngleIndex(), 1);
        }
        EXPECT_EQ(saves, before);                   // the steps reach the panel only
        EXPECT_EQ(overlayAngles(), overlayBefore);  // not the overlay
        // Released where the last move ended, so the value stays and the release only finishes the
        // scrub: one save, the slot Enabled, and the overlay brought up to date.
        send(QEvent::MouseButtonRelease, c.xs.back(), Qt::LeftButton, Qt::NoButton);
        settle();
        EXPECT_EQ(saves, before + 1);
        EXPECT_EQ(view->editingAngleIndex(), std::nullopt);
        EXPECT_EQ(overlayAngles()[1], (AngleSpec{AngleState::Enabled, c.steps.back()}));
        EXPECT_EQ(fieldText(1), angleFieldText(*storedAngles()[1]));
    }
}

TEST_F(PreciseAngleEditorTest, APresetReplacesAFieldBeingEdited) {
    settings->setPerspectivePreciseAnglesData(presetAngles(0));
    openAngles();
    test::typeInto(view->angleField(0)->field(), "12", false, false);  // typed, still focused
    EXPECT_EQ(view->editingAngleIndex(), 0);
    // The click does two things at different times. It ends the edit at once, which stores the
    // typed 12, and applies the preset only when pending events run. The checks up to settle()
    // therefore see the 12.
    click(view->presetButton(3));
    // The edit is committed first...
    EXPECT_EQ(specs(storedAngles())[0], (AngleSpec{AngleState::Enabled, 12}));
    EXPECT_EQ(view->editingAngleIndex(), std::nullopt);
    // Taken after the edit was committed, so the difference below counts the preset's save alone.
    const int before = saves;
    settle();
    // ...and the preset replaces it on the next turn.
    const std::vector<AngleSpec> expected = {{AngleState::Enabled, 0},  {AngleState::Enabled, 90},     {AngleState::Enabled, 30},
                                             {AngleState::Enabled, -30}, {AngleState::None, std::nullopt}, {AngleState::None, std::nullopt}};
    EXPECT_EQ(specs(storedAngles()), expected);
    EXPECT_EQ(saves, before + 1);
    EXPECT_EQ(overlayAngles(), expected);
    EXPECT_EQ(fieldText(0), "0");
    EXPECT_EQ(fieldText(3), "-30");
}

TEST_F(PreciseAngleEditorTest, AShortStoredListShowsSixEmptySlots) {
    // A list with fewer than six entries is not filled up for display but ignored, so neither 45
    // nor 90 appears.
    settings->setPerspectivePreciseAnglesData(AngleList{angle(AngleState::Enabled, 45), angle(AngleState::Enabled, 90)});
    openAngles();
    ASSERT_EQ(view->currentAngles().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fieldText(i), "");
        EXPECT_EQ(checkbox(i), "circle");
    }
    click(view->angleCheckbox(0));  // acts on the six shown
    settle();
    // The click replaces the short list with six slots. Slot 0 becomes Enabled at 0 and not
    // Disabled at 45, which shows that the toggle started from the empty slots on screen.
    EXPECT_EQ(storedAngles().size(), 6u);
    EXPECT_EQ(specs(storedAngles())[0], (AngleSpec{AngleState::Enabled, 0}));
}

}  // namespace
}  // namespace nw
