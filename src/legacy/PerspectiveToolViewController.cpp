/*
 * Builds the perspective popover and carries values between the stored settings, its controls and
 * the delegate. Loading reads the defaults, fills the stored tool's boxes or editors and reports
 * the values on; an edit travels from a control through one of the delegate methods here to the
 * defaults or the delegate. One number from 0 to 3 stands for a tool as button, tab and stored
 * setting. The angles being edited live in rulersView->angles, and showingStoredAngles_ tells a
 * load from an edit. The view must be built before setUpControls, which loads the state last.
 */
#include "legacy/PerspectiveToolViewController.h"

#include <charconv>
#include <cmath>

#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "legacy/GuideToolPopover.h"
#include "legacy/LegacyArtwork.h"
#include "legacy/LegacyNumberText.h"
#include "legacy/MenuBarViewController.h"
#include "overlay/GuideTools.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::Point;
using platform::Rect;
using platform::Size;
using AS = MenuButton::ActivationState;
using T = MenufunctionalityType;

namespace {

constexpr double kMargin = 10;          // points
constexpr double kSliderHeight = 24;    // points
constexpr double kTabHeight = 150;      // points
constexpr double kBoxSize[2] = {86, 28};
constexpr double kEditorHeight = 26;    // points
constexpr T kToolTypes[] = {T::PerspectivePreciseAngles, T::PerspectiveOnePoint, T::PerspectiveTwoPoint,
                            T::PerspectiveThreePoint};

// The result is an index into kToolTypes. It also serves as the tab index, the stored tool number
// and the PerspectiveToolType value, so the order of that table can't change alone. A control with
// another type, or with none, gives no tool.
std::optional<int> toolOf(std::optional<T> type) {
    for (std::size_t i = 0; i < std::size(kToolTypes); ++i)
        if (type == kToolTypes[i]) return static_cast<int>(i);
    return std::nullopt;
}

// The size of the overlay's active screen (none before the overlay has loaded).
std::optional<Size> activeScreenSize() {
    auto app = ApplicationHost::shared();
    if (!app || !app->overlayViewController) return std::nullopt;
    return overlay_bridge::activeScreenRectInView(*app->overlayViewController).size;
}

}  // namespace

// A null store means the standard user defaults, so defaults_ is never null.
PerspectiveToolViewController::PerspectiveToolViewController(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard()) {}

void PerspectiveToolViewController::attachBar(MenuBarViewController& menuBar) {
    ToolPopoverController::attachBar(menuBar);
    // Only the address is kept, so the bar has to outlive this controller's use of it.
    delegate = &menuBar;
}

std::array<PopOverButton*, 4> PerspectiveToolViewController::toolButtons() const {
    // Same order as kToolTypes: loadStateFromDefaults compares the position in this array with the
    // stored tool number.
    return {preciseAnglesButton.get(), onePointPerspectiveButton.get(), twoPointPerspectiveButton.get(),
            threePointPerspectiveButton.get()};
}

// ---- the view ----------------------------------------------------------------------------------

std::shared_ptr<platform::View> PerspectiveToolViewController::loadView() {
    auto root = std::make_shared<GridRulersContainerView>(Rect{{0, 0}, kContentSize});
    buildContent(*root);
    return root;
}

void PerspectiveToolViewController::buildContent(platform::View& root) {
    const double side = guide_popover::kToolButtonSide;
    const double top = kContentSize.height - side - kMargin;
    // Four buttons leave five equal gaps, the outer margins included. With a width of 300 and a
    // side of 40, for example, the gap would be (300 - 160) / 5 = 28 and the buttons would start
    // at 28, 96, 164 and 232.
    const double gap = (kContentSize.width - 4 * side) / 5;
    std::shared_ptr<PopOverButton>* outlets[] = {&preciseAnglesButton, &onePointPerspectiveButton,
                                                 &twoPointPerspectiveButton, &threePointPerspectiveButton};
    for (std::size_t i = 0; i < std::size(outlets); ++i) {
        *outlets[i] = guide_popover::makeToolButton({gap + double(i) * (side + gap), top}, legacy_symbol::perspectiveTools[i]);
        root.addSubview(*outlets[i]);
    }
    const double w = kContentSize.width;
    // The tab view starts 6 points above the slider, at 10 + 24 + 6 = 40, and ends at 190.
    tabView = std::make_shared<MenuTabView>(Rect{0, kMargin + kSliderHeight + 6, w, kTabHeight});
    root.addSubview(tabView);
    magnetSliderView = guide_popover::makeMagnetSliderView(Rect{kMargin, kMargin, w - 2 * kMargin, kSliderHeight});
    root.addSubview(magnetSliderView);

    // Tab 0: the preview, the six angle boxes beside it, the seven tiles below.
    auto angles = std::make_shared<platform::View>(tabView->bounds());
    rulersView = std::make_shared<PreciseAnglesDisplayView>(Rect{kMargin, 50, 96, 96});
    angles->addSubview(rulersView);
    for (std::size_t i = 0; i < box.size(); ++i) {
        // Two columns and three rows, filled row by row from the top: box 0 is at (116, 118), box
        // 3 at (208, 86) and box 5 at (208, 54).
        const double x = 116 + double(i % 2) * (kBoxSize[0] + 6);
        const double y = 118 - double(i / 2) * (kBoxSize[1] + 4);
        box[i] = std::make_shared<ToggleableNumberBox>(Rect{x, y, kBoxSize[0], kBoxSize[1]});
        angles->addSubview(box[i]);
    }
    const double tileSide = 38, tileGap = 4;
    // The row of tiles is 7 * 38 + 6 * 4 = 290 points wide and is centred in the popover.
    const double tilesLeft = (w - 7 * tileSide - 6 * tileGap) / 2;
    // Tiles are counted from 1 here, so tile 1 starts exactly at tilesLeft.
    auto tileFrame = [&](int n) { return Rect{tilesLeft + (n - 1) * (tileSide + tileGap), 6, tileSide, tileSide}; };
    defaultTile = {std::make_shared<GridRulersViewDefault1>(tileFrame(1)), std::make_shared<GridRulersViewDefault2>(tileFrame(2)),
                   std::make_shared<GridRulersViewDefault3>(tileFrame(3)), std::make_shared<GridRulersViewDefault4>(tileFrame(4)),
                   std::make_shared<GridRulersViewDefault5>(tileFrame(5)), std::make_shared<GridRulersViewDefault6>(tileFrame(6)),
                   std::make_shared<GridRulersViewDefault7>(tileFrame(7))};
    for (auto& tile : defaultTile) angles->addSubview(tile);
    tabView->addTabViewItem(angles);

    // Tabs 1 to 3: one editor per vanishing point, from the top.
    auto editorsTab = [&](std::initializer_list<std::shared_ptr<PerspectivePointView>*> editors) {
        auto page = std::make_shared<platform::View>(tabView->bounds());
        // The first editor sits at 150 - 20 - 26 = 104; each further one is 34 points lower, at 70
        // and 36.
        double y = kTabHeight - 20 - kEditorHeight;
        // The list holds pointers to the member outlets, so the loop fills the members themselves
        // and not copies.
        for (auto* editor : editors) {
            *editor = std::make_shared<PerspectivePointView>(Rect{20, y, w - 40, kEditorHeight});
            page->addSubview(*editor);
            y -= kEditorHeight + 8;
        }
        tabView->addTabViewItem(page);
    };
    // The order of these calls sets the tab indices 1 to 3, which have to equal the tool numbers.
    editorsTab({&onePointPerspectivePointView_1});
    editorsTab({&twoPointPerspectivePointView_1, &twoPointPerspectivePointView_2});
    editorsTab({&threePointPerspectivePointView_1, &threePointPerspectivePointView_2, &threePointPerspectivePointView_3});
}

// ---- set-up and loading ------------------------------------------------------------------------

void PerspectiveToolViewController::viewDidLoad() {
    ToolPopoverController::viewDidLoad();
    setUpControls();
}

void PerspectiveToolViewController::setUpControls() {
    // A root view of another type gets no delegate, and then no mouse exit is reported through it.
    if (auto* container = dynamic_cast<MenuPopupContainerView*>(view())) container->delegate = this;
    setUpPreciseAnglesTab();
    setUpOnePointTab();
    setUpTwoPointTab();
    setUpThreePointTab();
    magnetSliderView->delegate = this;
    // Has to come last: loading fills the boxes through the lists made above, and what the
    // controls report meanwhile reaches this object only once their delegates are set.
    loadStateFromDefaults();
}

void PerspectiveToolViewController::setUpPreciseAnglesTab() {
    preciseAnglesButton->type = T::PerspectivePreciseAngles;
    preciseAnglesButton->delegate = this;
    // Starting from a new, empty list keeps a second set-up from entering the boxes twice. The
    // pointers don't own anything; the shared pointers in box keep the views alive.
    boxes.emplace();
    for (auto& b : box) {
        boxes->push_back(b.get());
        b->delegate = this;
    }
    defaults.emplace();
    for (auto& tile : defaultTile) {
        defaults->push_back(tile.get());
        tile->delegate = this;
    }
}

void PerspectiveToolViewController::setUpOnePointTab() {
    onePointPerspectiveButton->type = T::PerspectiveOnePoint;
    onePointPerspectiveButton->delegate = this;
    onePointPerspectivePointView_1->delegate = this;
}

void PerspectiveToolViewController::setUpTwoPointTab() {
    twoPointPerspectiveButton->type = T::PerspectiveTwoPoint;
    twoPointPerspectiveButton->delegate = this;
    twoPointPerspectivePointView_1->delegate = this;
    twoPointPerspectivePointView_2->delegate = this;
}

void PerspectiveToolViewController::setUpThreePointTab() {
    threePointPerspectiveButton->type = T::PerspectiveThreePoint;
    threePointPerspectiveButton->delegate = this;
    threePointPerspectivePointView_1->delegate = this;
    threePointPerspectivePointView_2->delegate = this;
    threePointPerspectivePointView_3->delegate = this;
}

// Changes the states only. The icons follow in the loop of loadStateFromDefaults, once the stored
// tool is known.
void PerspectiveToolViewController::resetToolButtons() {
    for (auto* b : toolButtons()) {
        b->activationState = AS::Disabled;
        b->interactionState = MenuButton::InteractionState::None;
    }
}

void PerspectiveToolViewController::loadStateFromDefaults() {
    resetToolButtons();
    guide_popover::loadMagnet(*magnetSliderView, userDefaults(), kToggleKey, kMagnetKey);
    const bool on = guide_popover::storedToggleIsOn(userDefaults(), kToggleKey);
    // With no stored tool the popover opens on tool 0, the precise angles.
    const auto raw = userDefaults().contains(kToolTypeKey) ? userDefaults().integerForKey(kToolTypeKey) : 0;
    if (raw < 0 || raw > 3) return;  // the four-point tool has no tab here
    const auto tool = static_cast<std::size_t>(raw);
    tabView->selectTabViewItemAtIndex(static_cast<int>(tool));
    for (std::size_t i = 0; i < toolButtons().size(); ++i) {
        auto* b = toolButtons()[i];
        if (i == tool) {
            // When the stored toggle is off, the tool's tab is still shown and filled, but its
            // button stays unlit.
            b->activationState = on ? AS::Enabled : AS::Disabled;
            b->interactionState = on ? MenuButton::InteractionState::Hover : MenuButton::InteractionState::None;
            b->updateImage();
        } else {
            guide_popover::switchOff(*b);
        }
    }
    // Only the shown tool is loaded; the other tabs are filled when their button is pressed.
    loadTab(static_cast<int>(tool));
}

void PerspectiveToolViewController::loadTab(int tool) {
    switch (tool) {
    case 0: loadStoredAngles(); break;
    case 1: loadOnePointPerspective(); break;
    case 2: loadTwoPointPerspective(); break;
    case 3: loadThreePointPerspective(); break;
    default: break;
    }
}

void PerspectiveToolViewController::setToolButtonsEnabled(bool enabled) {
    const AS state = enabled ? AS::Enabled : AS::Disabled;
    for (auto* b : toolButtons()) {
        b->activationState = state;
        b->updateImage();
    }
    guide_popover::magnetSliderFollows(*magnetSliderView, state);
}

void PerspectiveToolViewController::didPressMenuButton(MenuButton& sender) {
    // Done before the type is looked at, so the slider follows any button that reports here, not
    // just the four tools.
    guide_popover::magnetSliderFollows(*magnetSliderView, sender.activationState);
    const auto tool = toolOf(sender.type);
    if (!tool) return;
    // The choice is stored and its tab shown before the delegate is told, so a delegate that reads
    // the defaults finds the new tool there.
    userDefaults().setInteger(kToolTypeKey, *tool);
    tabView->selectTabViewItemAtIndex(*tool);
    if (delegate) delegate->perspectiveToolSelected(static_cast<PerspectiveToolType>(*tool), sender.activationState);
    for (auto* b : toolButtons())
        if (b != &sender) guide_popover::switchOff(*b);
    // Comes after the delegate has heard of the tool, because loading reports points and angles on
    // and those belong to the new tool.
    loadTab(*tool);
}

void PerspectiveToolViewController::didChangeMagnetValue(double value) {
    userDefaults().setDouble(kMagnetKey, value);
    if (delegate) delegate->perspectiveMagnetValueChanged(value);
}

void PerspectiveToolViewController::popupContainerViewMouseExited() {
    if (delegate) delegate->perspectiveToolPopoverMouseExited();
}

// ---- vanishing points --------------------------------------------------------------------------

void PerspectiveToolViewController::loadOnePointPerspective() {
    // kPointKeys starts with the one-point tool, so its index is the tool number less one.
    loadPoints(kPointKeys[0], {onePointPerspectivePointView_1.get()});
}

void PerspectiveToolViewController::loadTwoPointPerspective() {
    loadPoints(kPointKeys[1], {twoPointPerspectivePointView_1.get(), twoPointPerspectivePointView_2.get()});
}

void PerspectiveToolViewController::loadThreePointPerspective() {
    loadPoints(kPointKeys[2], {threePointPerspectivePointView_1.get(), threePointPerspectivePointView_2.get(),
                               threePointPerspectivePointView_3.get()});
}

// Fills the editors of one tool from the list stored under key and sends each point on as if it
// had been typed. The order of the editors is the order of the stored points. With nothing stored,
// or without an overlay, the editors keep their numbers.
void PerspectiveToolViewController::loadPoints(const char* key, const std::vector<PerspectivePointView*>& editors) {
    const auto data = userDefaults().dataForKey(key);
    if (!data) return;
    const auto points = unarchiveSetting<RulerPointList>(*data);
    if (!points) {
        std::string message = "[Legacy] ";
        message += key;
        message += " holds no list of points; the editors keep their numbers";
        platform::Log::error(message);
        return;
    }
    const auto screen = activeScreenSize();
    if (!screen) return;
    for (std::size_t k = 0; k < editors.size(); ++k) {
        // A list with fewer points leaves the remaining editors as they are.
        if (k >= points->size() || !(*points)[k]) break;
        const Point p = (*points)[k]->position;
        // Stored positions are measured from the screen's corner, the boxes from its centre. On a
        // 1440 by 900 screen a point at (800.5, 300) gives dx = 80.5 and dy = -150.
        const double dx = p.x - screen->width * 0.5, dy = p.y - screen->height * 0.5;
        const auto shownX = truncatedWholeNumber(dx), shownY = truncatedWholeNumber(dy);
        if (!shownX || !shownY) {
            platform::Log::error(std::string("[Legacy] ") + key + ": point " + std::to_string(k) + " is no screen position");
            // Skips just this point; the ones after it are still loaded.
            continue;
        }
        // The boxes show whole numbers with the fraction cut off, so 80.5 is shown as 80.
        editors[k]->xCoordinateNumberBox->textField->setStringValue(std::to_string(*shownX));
        editors[k]->yCoordinateNumberBox->textField->setStringValue(std::to_string(*shownY));
        // Passes the exact offsets and not the shown numbers, so that loading doesn't shift a
        // point by its fraction. Called directly, since the text set above is only for display.
        perspectivePointView(*editors[k], dx, dy, false);
    }
}

// Finds an editor by its address and gives the tool number and the point's index within that tool:
// the second editor of the three-point tab gives {3, 1}. A view that is none of the six gives
// nothing, and both callers then drop the event.
std::optional<std::pair<int, int>> PerspectiveToolViewController::editorPlace(const PerspectivePointView& editor) const {
    const std::pair<const PerspectivePointView*, std::pair<int, int>> places[] = {
        {onePointPerspectivePointView_1.get(), {1, 0}},   {twoPointPerspectivePointView_1.get(), {2, 0}},
        {twoPointPerspectivePointView_2.get(), {2, 1}},   {threePointPerspectivePointView_1.get(), {3, 0}},
        {threePointPerspectivePointView_2.get(), {3, 1}}, {threePointPerspectivePointView_3.get(), {3, 2}}};
    for (const auto& [view, place] : places)
        if (view == &editor) return place;
    return std::nullopt;
}

void PerspectiveToolViewController::perspectivePointView(PerspectivePointView& sender, double x, double y, bool isDragging) {
    auto* menuBar = registeredMenuBar();
    // Coordinates count only while the popover is shown, so filling the editors at set-up moves no
    // point.
    if (!menuBar || !menuBar->isPerspectiveToolPopoverShown()) return;
    const auto screen = activeScreenSize();
    const auto place = editorPlace(sender);
    if (!screen || !place || !delegate) return;
    // Reverses the subtraction in loadPoints: an offset of 80.5 on a screen 1440 wide becomes
    // 800.5 again.
    const Point to{x + screen->width * 0.5, y + screen->height * 0.5};
    switch (place->first) {
    case 1: delegate->onePointVanishingPointMoved(to, isDragging); break;
    case 2: delegate->twoPointVanishingPointMoved(to, place->second, isDragging); break;
    // editorPlace gives only the tools 1 to 3, so this case is the three-point tool.
    default: delegate->threePointVanishingPointMoved(to, place->second, isDragging); break;
    }
}

void PerspectiveToolViewController::perspectivePointView(PerspectivePointView& sender, MenuButton::InteractionState interaction,
                                                         AS activation) {
    const auto place = editorPlace(sender);
    // Highlights are passed on even when the popover is not shown, unlike the coordinates above.
    if (!place || !delegate) return;
    switch (place->first) {
    case 1: delegate->onePointVanishingPointHighlighted(interaction, activation); break;
    case 2: delegate->twoPointVanishingPointHighlighted(interaction, activation, place->second); break;
    default: delegate->threePointVanishingPointHighlighted(interaction, activation, place->second); break;
    }
}

// ---- precise angles ----------------------------------------------------------------------------

std::string PerspectiveToolViewController::angleText(double degrees) {
    char buffer[64];
    // Writes the shortest text that reads back as the same double, with a point as the decimal
    // sign in every locale.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, degrees);
    std::string text(buffer, error == std::errc{} ? end : buffer);
    // Whole numbers get a fraction, so 45 becomes "45.0", while "22.5" and "1e+20" stay as they
    // are. Infinity and NaN are left without one.
    if (std::isfinite(degrees) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

void PerspectiveToolViewController::loadStoredAngles() {
    // Showing what is stored (the popover opening, a reload) edits nothing: the active preset stays.
    const bool wasShowing = showingStoredAngles_;
    showingStoredAngles_ = true;
    struct Restore {
        bool& flag;
        bool value;
        // Puts the earlier value back on every way out, the early return included. Because it is
        // the earlier value and not plain false, a nested load doesn't end the outer one's showing
        // state.
        ~Restore() { flag = value; }
    } restore{showingStoredAngles_, wasShowing};
    const auto data = userDefaults().dataForKey(kPreciseAnglesKey);
    if (!data) {
        // None stored (the bar stores none of its own at a start): the set the overlay shows.
        auto app = ApplicationHost::shared();
        if (app && app->overlayViewController)
            if (auto* tools = overlay_bridge::guideTools(*app->overlayViewController))
                if (!tools->preciseAngles.angles.empty()) showAngles(tools->preciseAngles.angles);
        // When the overlay has no angles either, the boxes and the preview keep what they have.
        return;
    }
    if (auto angles = unarchiveSetting<AngleList>(*data)) showAngles(*angles);
    else platform::Log::error("[Legacy] perspectivePreciseAnglesData holds no list of angles; the boxes keep theirs");
}

// Puts a set of angles into the preview and the boxes. It works on copies, so later edits in the
// boxes leave the angles of the caller's list, such as a tile's, untouched.
void PerspectiveToolViewController::showAngles(const AngleList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Each step starts again from a copy of the set; the states the boxes report below
        // change that copy.
        AngleList copy;
        // An empty slot becomes a new Angle, so each position of the list has an object that a box
        // can write to.
        for (const auto& a : list) copy.push_back(a ? a->copy() : std::make_shared<Angle>());
        rulersView->angles = std::move(copy);
        rulersView->setNeedsDisplay();
        // Angles past the last box are still in the preview's set, and are saved with it.
        if (!boxes || i >= boxes->size()) continue;  // only six boxes
        auto& b = *(*boxes)[i];
        const auto& angle = list[i];
        const bool enabled = angle && angle->state == GridRulersAngleState::Enabled;
        // An angle without a value shows an empty box, and a missing angle counts as disabled.
        b.textField->setStringValue(angle && angle->theta ? angleText(*angle->theta) : "");
        b.toggle->activationState = enabled ? AS::Enabled : AS::Disabled;
        b.setToggled(false);
        b.setToggled(enabled);
        b.toggle->updateImage();
    }
}

// Stores the preview's whole set, not just the angle that changed. This happens during a load as
// well; the flag only chooses which delegate call follows.
void PerspectiveToolViewController::saveAngles() {
    userDefaults().set(kPreciseAnglesKey, archiveSetting(rulersView->angles));
    if (!delegate) return;
    if (showingStoredAngles_) delegate->preciseAnglesShown(rulersView->angles);
    else delegate->preciseAnglesChanged(rulersView->angles);
}

// A returned index is valid for both the boxes and rulersView->angles and points to an existing
// angle, so the callers use it without checks of their own.
std::optional<int> PerspectiveToolViewController::boxIndex(const ToggleableNumberBox& sender) const {
    if (!boxes) return std::nullopt;
    for (std::size_t i = 0; i < boxes->size(); ++i)
        if ((*boxes)[i] == &sender) {
            // The set can be shorter than the row of boxes; with four angles, the boxes 4 and 5
            // have nothing to write to and their reports are dropped.
            if (i >= rulersView->angles.size() || !rulersView->angles[i]) return std::nullopt;
            return static_cast<int>(i);
        }
    return std::nullopt;
}

void PerspectiveToolViewController::didChangeValue(std::optional<double> value, ToggleableNumberBox& sender) {
    const auto i = boxIndex(sender);
    if (!i) return;
    // An empty value clears theta but keeps the angle and its state in the list.
    rulersView->angles[static_cast<std::size_t>(*i)]->theta = value;
    rulersView->setNeedsDisplay();
    saveAngles();
}

void PerspectiveToolViewController::didChangeState(GridRulersAngleState state, ToggleableNumberBox& sender) {
    const auto i = boxIndex(sender);
    if (!i) return;
    // Only the state changes here, so an angle that is switched off keeps its number for the next
    // time.
    rulersView->angles[static_cast<std::size_t>(*i)]->state = state;
    rulersView->setNeedsDisplay();
    saveAngles();
}

void PerspectiveToolViewController::didSelectDefault(GridRulersViewDefault& tile) {
    // Runs with showingStoredAngles_ unset when a tile is clicked, so the saves it leads to count
    // as edits.
    showAngles(tile.angles);
    // Each box is handed a press of its own toggle, but only where the tile has an angle for it: a
    // tile with four angles presses the boxes 0 to 3.
    if (boxes)
        for (std::size_t i = 0; i < tile.angles.size() && i < boxes->size(); ++i)
            (*boxes)[i]->didPressMenuButton(*(*boxes)[i]->toggle);
    // Saves the set as it stands after all the presses, so the result is stored even if no box has
    // reported a change.
    saveAngles();
}

}  // namespace nw
