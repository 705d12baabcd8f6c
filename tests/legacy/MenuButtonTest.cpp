// The image buttons: which image each pointer and on/off state shows, when a click is reported
// and whether it flips the button, per button kind.
#include <gtest/gtest.h>

#include <functional>

#include "legacy/MenuButton.h"
#include "legacy/MenuToolButtons.h"
#include "support/LegacyFixture.h"

namespace nw {
namespace {

using test::click;
using test::moveMouse;
using test::sendMouse;
using test::shownWidth;
using platform::Point;
using platform::Rect;
using platform::UIEventType;
using IS = MenuButton::InteractionState;
using AS = MenuButton::ActivationState;

// The tests share this fixture: button() places a button with a marked image set and the recorder
// as its delegate, so an expected width names the image shown and the recorder's counters show
// what was reported. The members must stay public, because the factory lambdas in
// EachKindReportsAndFlipsAsItShould reach button() through a MenuButtonTest reference, which
// protected access would not allow from the class TEST_F derives.
class MenuButtonTest : public test::LegacyWidgetFixture {
public:
    // The default frame is 30 x 30 at (50, 50). Mouse points in the tests are in the button's own
    // coordinates, so (15, 15) is its centre and (200, 200) is well outside.
    template <class T>
    std::shared_ptr<T> button(Rect frame = Rect{50, 50, 30, 30}) {
        auto b = place<T>(frame);
        b->images = test::markedImageSet();
        b->delegate = &recorder;
        return b;
    }
    test::RecordingButtonDelegate recorder;
};

TEST_F(MenuButtonTest, ImageFollowsPointerAndOnOffState) {
    auto b = button<MenuButton>();
    struct Case {
        IS interaction;
        AS activation;
        double width;
    };
    // Widths run from 10 to 15: even ones are the Enabled images and odd ones the Disabled images,
    // in the order None, Hover, Pressed.
    const Case cases[] = {{IS::None, AS::Enabled, 10},    {IS::None, AS::Disabled, 11},
                          {IS::Hover, AS::Enabled, 12},   {IS::Hover, AS::Disabled, 13},
                          {IS::Pressed, AS::Enabled, 14}, {IS::Pressed, AS::Disabled, 15}};
    for (const auto& c : cases) {
        b->interactionState = c.interaction;
        b->activationState = c.activation;
        b->updateImage();
        EXPECT_EQ(shownWidth(*b), c.width) << int(c.interaction) << "/" << int(c.activation);
    }
    // Only none images: hovered and pressed keep showing the last none image.
    auto sparse = place<MenuButton>(Rect{100, 50, 30, 30});
    // This button comes from place() rather than button(), so its hover and pressed images stay
    // unset. The two images differ in width, so 11 at the end also proves that the off image was
    // kept, not just some none image.
    sparse->images.none_off = test::markImage(11);
    sparse->images.none_on = test::markImage(10);
    sparse->updateImage();
    sparse->onHoverEnter();
    sparse->onPress();
    EXPECT_EQ(shownWidth(*sparse), 11);
}

TEST_F(MenuButtonTest, PointerWalkHoverPressReleaseLeave) {
    auto b = button<MenuButton>();
    const Point inside{15, 15};
    moveMouse(*b, inside);
    EXPECT_EQ(b->interactionState, IS::Hover);
    // 13 is the hovered, Disabled image, so a new button starts out Disabled and the first click
    // turns it on.
    EXPECT_EQ(shownWidth(*b), 13);
    sendMouse(*b, UIEventType::leftMouseDown, inside);
    EXPECT_EQ(b->interactionState, IS::Pressed);
    EXPECT_EQ(shownWidth(*b), 15);
    EXPECT_EQ(recorder.presses, 0);
    sendMouse(*b, UIEventType::leftMouseUp, inside);
    EXPECT_EQ(b->interactionState, IS::Hover);
    EXPECT_EQ(b->activationState, AS::Enabled);
    EXPECT_EQ(recorder.presses, 1);
    // The recorder notes the width during the callback. 12 is hovered and Enabled, so both the
    // flip and the return from Pressed have been applied by then; 15 would mean the report came
    // first.
    EXPECT_EQ(recorder.widthAtLastPress, 12) << "the image changes before the click is reported";
    moveMouse(*b, Point{200, 200});
    EXPECT_EQ(b->interactionState, IS::None);
    EXPECT_EQ(shownWidth(*b), 10);
}

TEST_F(MenuButtonTest, EachKindReportsAndFlipsAsItShould) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<MenuButton>(MenuButtonTest&)> make;
        // Both counts are running totals for the case, not per event: 1 then 1 means the press
        // reported and the release added nothing, while 0 then 1 means only the release reported.
        int reportsAfterPress;
        int reportsAfterRelease;
        AS activationAfter;
        IS interactionAfter;
    };
    const Case cases[] = {
        {"MenuButton", [](MenuButtonTest& t) { return t.button<MenuButton>(); }, 0, 1, AS::Enabled, IS::Hover},
        {"HoverableMenuButton", [](MenuButtonTest& t) { return t.button<HoverableMenuButton>(); }, 0, 1, AS::Enabled,
         IS::Hover},
        {"PopOverButton", [](MenuButtonTest& t) { return t.button<PopOverButton>(); }, 0, 1, AS::Enabled, IS::Hover},
        {"MenuCollapseButton", [](MenuButtonTest& t) { return t.button<MenuCollapseButton>(); }, 0, 1, AS::Enabled,
         IS::Hover},
        {"MenuSmallButton", [](MenuButtonTest& t) { return t.button<MenuSmallButton>(); }, 0, 1, AS::Disabled, IS::Hover},
        {"MenuHoverButton", [](MenuButtonTest& t) { return t.button<MenuHoverButton>(); }, 0, 0, AS::Disabled, IS::Hover},
        {"MenuPresetsButton", [](MenuButtonTest& t) { return t.button<MenuPresetsButton>(); }, 1, 1, AS::Disabled,
         IS::Hover},
        {"MenuDragButton", [](MenuButtonTest& t) { return t.button<MenuDragButton>(); }, 0, 0, AS::Disabled, IS::None},
        // Tool buttons report on the press and their release only restores the highlight: one
        // click, one report, no flip.
        {"MenuRulersToolButton", [](MenuButtonTest& t) { return t.button<MenuRulersToolButton>(); }, 1, 1,
         AS::Disabled, IS::Hover},
        {"MenuPressureMapButton", [](MenuButtonTest& t) { return t.button<MenuPressureMapButton>(); }, 1, 1,
         AS::Disabled, IS::Hover},
        {"MenuPerspectiveToolButton", [](MenuButtonTest& t) { return t.button<MenuPerspectiveToolButton>(); }, 1, 1,
         AS::Disabled, IS::Hover},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so its counters have to start from zero for the
        // totals in the table to hold.
        recorder = {};
        auto b = c.make(*this);
        const Point inside{15, 15};
        moveMouse(*b, inside);  // hovering first
        sendMouse(*b, UIEventType::leftMouseDown, inside);
        EXPECT_EQ(recorder.presses, c.reportsAfterPress);
        sendMouse(*b, UIEventType::leftMouseUp, inside);
        EXPECT_EQ(recorder.presses, c.reportsAfterRelease);
        EXPECT_EQ(b->activationState, c.activationAfter);
        EXPECT_EQ(b->interactionState, c.interactionAfter);
        // Each case uses the same default frame, so the finished button is taken out before the
        // next one is placed there.
        b->removeFromSuperview();
    }
}

TEST_F(MenuButtonTest, TwoClicksReturnABaseButtonToItsFirstStateEvenWhenReleasedOutside) {
    auto b = button<MenuButton>();
    click(*b, Point{15, 15});
    EXPECT_EQ(b->activationState, AS::Enabled);
    // Pressed, dragged off and released far away: still a click.
    sendMouse(*b, UIEventType::leftMouseDown, Point{15, 15});
    // The drag and the release both land outside the button, yet the second click still flips it
    // from Enabled back to Disabled and brings the total to two reports.
    sendMouse(*b, UIEventType::leftMouseDragged, Point{200, 200});
    sendMouse(*b, UIEventType::leftMouseUp, Point{200, 200});
    EXPECT_EQ(b->activationState, AS::Disabled);
    EXPECT_EQ(recorder.presses, 2);
}

TEST_F(MenuButtonTest, HoverNeedsTheKeyWindowAndTheSmallButtonsArea) {
    auto hoverable = button<HoverableMenuButton>();
    // The active area is centred in the 22 x 20 frame: (22 - 12) / 2 = 5 and (20 - 12) / 2 = 4.
    // The point (2, 2) is therefore inside the frame but outside the area, while (10, 10) is
    // inside both.
    auto small = button<MenuSmallButton>(Rect{150, 50, 22, 20});
    moveMouse(*small, Point{2, 2});
    EXPECT_EQ(small->interactionState, IS::None) << "outside the 12 x 12 area at (5, 4)";
    moveMouse(*small, Point{10, 10});
    EXPECT_EQ(small->interactionState, IS::Hover);
    moveMouse(*hoverable, Point{15, 15});
    // Both buttons report to the same recorder, so this total also covers the small button's hover
    // above; if both had reported, it would be 2.
    EXPECT_EQ(recorder.enters, 1);
    // Leaving first puts the button back to None, so the None expected later shows that a new
    // hover was refused rather than an old one left over.
    moveMouse(*hoverable, Point{-100, -100});
    EXPECT_EQ(recorder.exits, 1);

    auto other = std::make_shared<MenuContainerWindow>(Rect{600, 100, 100, 100}, platform::WindowStyle::borderless);
    other->setContentView(std::make_shared<platform::View>(Rect{0, 0, 100, 100}));
    other->makeKeyAndOrderFront();
    // The rest of the test means nothing while the fixture's window is still key, so it stops here
    // if the second window did not take over.
    ASSERT_FALSE(window->isKeyWindow());
    moveMouse(*hoverable, Point{15, 15});
    EXPECT_EQ(hoverable->interactionState, IS::None);
    EXPECT_EQ(recorder.enters, 1);
    other->close();
}

TEST_F(MenuButtonTest, PopOverButtonIgnoresDragsAndMovesNoWindow) {
    // With this on, a drag that got through to the window could move it, so an unchanged frame
    // says something about the button.
    window->setMovableByWindowBackground(true);
    auto b = button<PopOverButton>();
    const auto before = window->frame();
    sendMouse(*b, UIEventType::leftMouseDown, Point{15, 15});
    sendMouse(*b, UIEventType::leftMouseDragged, Point{80, 90});
    sendMouse(*b, UIEventType::leftMouseUp, Point{80, 90});
    EXPECT_EQ(window->frame(), before);
}

TEST_F(MenuButtonTest, ToolButtonsCopyTheirToolsImageSet) {
    auto rulers = button<MenuRulersToolButton>();
    // Each set is offset by 100 times its index, so the hundreds of a width tell the tool and the
    // last two digits tell the state: 311 is set 3, not hovered, Disabled.
    for (int tool = 0; tool < 5; ++tool) rulers->toolImageSets[std::size_t(tool)] = test::markedImageSet(100.0 * tool);
    rulers->toolType = RulersToolType::Bendy;
    rulers->updateImageSet();
    EXPECT_EQ(shownWidth(*rulers), 311);
    // Form has no images: the Bendy set stays, and the on/off state still switches within it.
    rulers->toolType = RulersToolType::Form;
    // Changing the state as well tells a refresh from no refresh: 310 is still the Bendy set but
    // now its Enabled image.
    rulers->activationState = AS::Enabled;
    rulers->updateImageSet();
    EXPECT_EQ(shownWidth(*rulers), 310);

    auto curve = button<MenuPressureMapButton>();
    for (int kind = 0; kind < 3; ++kind) curve->curveImageSets[std::size_t(kind)] = test::markedImageSet(100.0 * kind);
    curve->pressureType = PressureMapTransferType::Graph;
    curve->updateImageSet();
    // 211 is 200 + 11: the set at index 2 in its Disabled, not hovered image.
    EXPECT_EQ(shownWidth(*curve), 211);

    auto perspective = button<MenuPerspectiveToolButton>();
    for (int tool = 0; tool < 4; ++tool)
        perspective->toolImageSets[std::size_t(tool)] = test::markedImageSet(100.0 * tool);
    perspective->perspectiveType = PerspectiveToolType::ThreePoint;
    perspective->updateImageSet();
    EXPECT_EQ(shownWidth(*perspective), 311);
    // FourPoint: neither the images nor the shown image change, whatever the states did.
    perspective->perspectiveType = PerspectiveToolType::FourPoint;
    // A refresh within the ThreePoint set would now show 310, so a width that stays at 311 proves
    // that updateImageSet() left the shown image alone, unlike Form on the rulers button.
    perspective->activationState = AS::Enabled;
    perspective->updateImageSet();
    EXPECT_EQ(shownWidth(*perspective), 311);
}

}  // namespace
}  // namespace nw
