/*
 * Builds the three preference pages in code, fills them from the user defaults and writes each
 * change back. Loading runs in two steps: loadView creates every control, then viewDidLoad
 * connects the close button and calls setUpControls, which reads the stored values. A settings
 * handler stores its value first, then calls storedSettingsDidChange so that the settings store
 * reloads, and last tells the optional delegate where the overlay has something to show. The
 * indicator's colour and opacity are held apart in indicatorColor and indicatorAlpha and joined
 * for display in showIndicatorColor. The shortcut names, containers and recorders are parallel
 * arrays that share one index.
 */
#include "legacy/PreferencesViewController.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "legacy/DetachedWindowDragging.h"
#include "legacy/LegacyArtwork.h"
#include "legacy/LegacyColors.h"
#include "legacy/MenuBarViewController.h"
#include "legacy/MenuPreferencesView.h"
#include "legacy/MenuTabViewItem.h"
#include "legacy/MenufunctionalityType.h"
#include "legacy/TextField.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Declarative.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ShortcutRecorder.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "preferences/LaunchOnStartup.h"
#include "preferences/PrefsLayout.h"
#include "preferences/ShortcutNames.h"
#include "presets/PersistencyManager.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::ArchivedColor;
using platform::ArchivedColorSpace;
using platform::Button;
using platform::Color;
using platform::PopUpButton;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::UIEvent;
using platform::View;

namespace {

// These keys are read while the controls are filled and written by the handlers, so changing a
// string here leaves the value stored under the old one unread.
constexpr const char* kLaunchOnStartupKey = "launchOnStartup";
constexpr const char* kDeactivateOnEraserKey = "deactivateOnEraser";
constexpr const char* kAutomaticFocusSwitchingKey = "automaticFocusSwitching";
constexpr const char* kShowHelperLinesKey = "showHelperLines";
constexpr const char* kIndicatorColorKey = "indicatorColor";
constexpr const char* kIndicatorAlphaKey = "indicatorAlpha";
constexpr const char* kSkinModeKey = "skinMode";
constexpr const char* kRayAmountKey = "perspectiveRayAmount";

// Page layout (points): a row's height and the column of the controls beside their labels.
constexpr double kRow = 30, kPageInset = 20, kControlX = 170;

// A plain host of one shortcut recorder: whatever its size, the recorder fills it.
class RecorderContainer final : public View {
public:
    using View::View;
    // Runs after embedRecorder marks the container for layout, and keeps the recorder's frame
    // equal to the container's bounds if the container is resized later.
    void layout() override {
        for (const auto& sub : subviews()) sub->setFrame(bounds());
    }
};

// A label drawn in the interface's text colour, resolved each time it draws (the pages that are
// not shown leave the window and would miss an appearance change otherwise).
std::shared_ptr<View> label(const std::string& text, const Rect& frame, bool heading = false) {
    auto field = prefs::text(text, heading ? platform::Font::boldSystem(13) : platform::Font::system(12),
                             legacyColor(legacy_color::defaultTextColor));
    field->setFrame(frame);
    return field;
}

// The stored archive as a colour of the same space; none when it is not a colour.
std::optional<Color> colorFromArchive(const ArchivedColor& c) {
    // Both white spaces end in the same gray, so a colour read from either no longer tells which
    // one it was stored in. A space outside these four leaves the switch and gives no colour.
    switch (c.space) {
    case ArchivedColorSpace::CalibratedRGB: return Color::calibratedRGB(c.red, c.green, c.blue, c.alpha);
    case ArchivedColorSpace::DeviceRGB: return Color::deviceRGB(c.red, c.green, c.blue, c.alpha);
    case ArchivedColorSpace::CalibratedWhite:
    case ArchivedColorSpace::DeviceWhite: return Color::gray(c.white(), c.alpha);
    }
    return std::nullopt;
}

// Device RGB is tried first; a colour that does not convert is stored from its own components and
// marked as calibrated RGB. Either way the alpha goes into the archive too.
ArchivedColor archiveOf(const Color& color) {
    if (auto rgb = color.usingColorSpace(platform::ColorSpace::deviceRGB))
        return ArchivedColor::deviceRGB(rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent(),
                                        rgb->alphaComponent());
    return ArchivedColor::calibratedRGB(color.redComponent(), color.greenComponent(), color.blueComponent(),
                                        color.alphaComponent());
}

// "0.5", "1", "0.75": the opacity as the number field shows it.
std::string opacityText(double alpha) {
    // Two decimals are always printed, so the trimming below cannot eat zeros of the whole part:
    // 0.5 gives "0.50" and then "0.5", while 1 gives "1.00", then "1." and at last "1". An opacity
    // of 0 ends as "0", not as an empty string, because the trimming of zeros stops at the point.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", alpha);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// A decimal integer: an optional sign, then digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(const std::string& text) {
    // Index of the first digit. An empty text or a lone sign leaves it equal to the length, which
    // the next line turns down.
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    // strtoll would skip leading blanks and stop quietly at the first foreign character, so "16
    // rays" would pass as 16. Checking each character first rules that out.
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    // strtoll reports overflow through errno and returns the nearest limit, and it does not reset
    // errno on success. Without clearing it, an ERANGE left by an earlier call would reject a good
    // number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

}  // namespace

// ---- the overlay's side --------------------------------------------------------------------------

void OverlayPreferencesDelegate::deactivateOnEraserDidChange(bool deactivate) {
    // Sets the flag on the overlay directly, and like the other three methods does nothing when
    // the delegate was made with a null overlay.
    if (overlay_) overlay_->ignoreOnEraser = deactivate;
}

void OverlayPreferencesDelegate::helperLinesDidChange() {
    if (overlay_) overlay_bridge::redraw(*overlay_);
}

void OverlayPreferencesDelegate::indicatorColorDidChange(const Color& color) {
    if (overlay_) overlay_->setIndicatorColor(color);
}

void OverlayPreferencesDelegate::rayAmountDidChange() {
    if (overlay_) overlay_bridge::redraw(*overlay_);
}

// ---- creation and the view -----------------------------------------------------------------------

const std::array<PreferencesViewController::ShortcutRow, 13>& PreferencesViewController::shortcutRows() {
    namespace n = shortcut_name;
    // The position in this table is also the index into shortcutContainers and recorders_. A new
    // row needs the size 13 raised here and in both of those arrays; the page layout follows the
    // table's size by itself.
    static const std::array<ShortcutRow, 13> rows{{
        {n::togglePower, "Power"},
        {n::presetUp, "Previous Preset"},
        {n::presetDown, "Next Preset"},
        {n::toggleHiding, "Hide / Unhide"},
        {n::toggleInstantRuler, "Instant Ruler"},
        {n::toggleVanishingPointRuler, "VP Ruler"},
        {n::toggleLinearRuler, "Linear Ruler"},
        {n::toggleBendyRuler, "Bezier Ruler"},
        {n::toggleCircularRuler, "Circular Ruler"},
        {n::togglePreciseAngles, "Precise Angles"},
        {n::toggleVanishingPoint1, "Vanishing Point 1"},
        {n::toggleVanishingPoint2, "Vanishing Point 2"},
        {n::toggleVanishingPoint3, "Vanishing Point 3"},
    }};
    return rows;
}

// A null defaults pointer is replaced at once, so defaults() can dereference without a check. A
// null shortcuts pointer is kept and resolved in installShortcutRecorders. Both are plain pointers
// that are not owned, so objects passed in must outlive the controller.
PreferencesViewController::PreferencesViewController(platform::UserDefaults* defaults, platform::Shortcuts* shortcuts)
    : appDelegate(ApplicationHost::shared()),
      defaults_(defaults ? defaults : &platform::UserDefaults::standard()),
      shortcuts_(shortcuts) {}

PreferencesViewController::~PreferencesViewController() {
    // The tab view is shared and may outlive the controller, while its delegate is this object.
    // Both checks are needed because the controls are null if the view was never loaded.
    if (tabView) tabView->setDelegate(nullptr);
    // The colour panel must not reach a well that is gone.
    if (colorWell && colorWell->isActive()) colorWell->deactivate();
}

std::shared_ptr<View> PreferencesViewController::loadView() {
    auto root = std::make_shared<MenuPreferencesView>(Rect{{0, 0}, kContentSize});
    // The mouse methods of the controller are ordinary methods, not view overrides; these three
    // handlers are how events on the background reach them.
    root->onMouseDown = [this](UIEvent& e) { mouseDown(e); };
    root->onMouseDragged = [this](UIEvent& e) { mouseDragged(e); };
    root->onMouseUp = [this](UIEvent& e) { mouseUp(e); };

    // The pages end below the close button's row.
    tabView = std::make_shared<platform::TabView>(Rect{12, 12, kContentSize.width - 24, kContentSize.height - 36});
    const Size page = tabView->contentRect().size;
    // The order matters: didSelect recognises the shortcuts page by its index, so "Shortcuts" has
    // to stay at position 2, the value of kShortcutsPage.
    const std::pair<const char*, std::shared_ptr<View>> pages[] = {
        {"General", makeGeneralPage(page)}, {"Appearance", makeAppearancePage(page)}, {"Shortcuts", makeShortcutsPage(page)}};
    for (const auto& [title, content] : pages) {
        auto item = std::make_shared<MenuTabViewItem>(title);
        item->setLabel(title);  // sizes the pill; pills show no text
        item->setView(content);
        tabView->addItem(item);
    }
    root->addSubview(tabView);

    // The tab view reaches up to 12 + 294 = 306 of the 330 points, which leaves a strip of 24
    // points for this button. Its type and delegate are set in viewDidLoad.
    closeButton = std::make_shared<MenuSmallButton>(
        Rect{6, kContentSize.height - DetachedWindowDragging::kCloseButtonSize.height - 4,
             DetachedWindowDragging::kCloseButtonSize.width, DetachedWindowDragging::kCloseButtonSize.height});
    closeButton->images = legacyButtonImages("xmark", DetachedWindowDragging::kCloseButtonSize);
    closeButton->updateImage();
    root->addSubview(closeButton);
    return root;
}

std::shared_ptr<View> PreferencesViewController::makeGeneralPage(Size size) {
    auto page = std::make_shared<View>(Rect{{0, 0}, size});
    // The origin is at the bottom, so y starts near the top and falls. The switches sit at height
    // - 64, - 94, - 124 and - 154, the buttons at height - 200 and the note under them at height -
    // 226.
    double y = size.height - 34;
    page->addSubview(label("General", Rect{kPageInset, y, 300, 20}, true));
    // Moves down one row before placing its box, so the order of the calls is the order on the
    // page. The click handler copies the member pointer, since it runs long after this function's
    // locals are gone; the reference captures serve just while the page is built.
    auto toggle = [&](const char* title, void (PreferencesViewController::*action)(Button&)) {
        y -= kRow;
        auto box = Button::makeCheckbox(title, [this, action](Button& b) { (this->*action)(b); },
                                        Rect{kPageInset, y, 300, 22});
        // The box's own size: a click beside its title does not reach it.
        box->setFrameSize(platform::Size{platform::fittingSize(*box).width, 22});
        page->addSubview(box);
        return box;
    };
    launchOnStartupToggle = toggle("Launch on Startup", &PreferencesViewController::didToggleLaunchOnStartup);
    deactivateOnEraserToggle = toggle("Deactivate on Eraser", &PreferencesViewController::didToggleDeactivateOnEraser);
    autoFocusToggle = toggle("Automatic Focus Switching", &PreferencesViewController::didToggleAutoFocus);
    showHelperLinesToggle = toggle("Show Helper Lines", &PreferencesViewController::didToggleShowHelperLines);

    y -= kRow + 16;
    resetSettingsButton = Button::make("Reset Tools to Defaults", [this](Button&) { didPressResetSettingsButton(); },
                                       Rect{kPageInset, y, 190, 26});
    websiteButton = Button::make("Nibwise Website", [this](Button&) { didPressWebsiteLinkButton(); },
                                 Rect{kPageInset + 200, y, 150, 26});
    page->addSubview(resetSettingsButton);
    page->addSubview(websiteButton);
    page->addSubview(label("Puts smoothing, pressure curves, rulers and perspective back to their defaults.",
                           Rect{kPageInset, y - 26, size.width - 2 * kPageInset, 18}));
    return page;
}

std::shared_ptr<View> PreferencesViewController::makeAppearancePage(Size size) {
    auto page = std::make_shared<View>(Rect{{0, 0}, size});
    double y = size.height - 34;
    page->addSubview(label("Appearance", Rect{kPageInset, y, 300, 20}, true));
    // Each call moves down 34 points, adds the label and returns the y for the control beside it.
    // It must therefore be called once per row, in order from top to bottom.
    auto row = [&](const char* title) {
        y -= kRow + 4;
        page->addSubview(label(title, Rect{kPageInset, y + 3, kControlX - kPageInset - 8, 18}));
        return y;
    };

    appearanceDropdownMenu = std::make_shared<PopUpButton>(Rect{kControlX, row("Appearance"), 140, 26});
    // The position of an item is the number stored under "skinMode": 0 for System, 1 for Dark, 2
    // for Light. Reordering the items would change the meaning of values already stored.
    appearanceDropdownMenu->addItems({"System", "Dark", "Light"});
    appearanceDropdownMenu->setAction([this](PopUpButton& p) { didChangeUIAppearance(p); });
    page->addSubview(appearanceDropdownMenu);

    colorWell = std::make_shared<platform::ColorWell>(Rect{kControlX, row("Indicator Colour"), 44, 24});
    colorWell->setAction([this](platform::ColorWell& w) { didChangeIndicatorColor(w); });
    page->addSubview(colorWell);

    // Kept in a variable because the slider and the number field share this row; a second call of
    // row would put the field one row lower and add another label.
    const double opacityY = row("Indicator Opacity");
    opacitySlider = std::make_shared<platform::Slider>(Rect{kControlX, opacityY, 180, 24});
    opacitySlider->setVertical(false);
    opacitySlider->setMinValue(0);
    // The slider works in tenths of the opacity: showOpacity multiplies by 10 and
    // didChangeIndicatorAlpha divides by 10, so all three have to agree.
    opacitySlider->setMaxValue(10);
    opacitySlider->setAction([this](platform::Slider& s) { didChangeIndicatorAlpha(s.doubleValue()); });
    page->addSubview(opacitySlider);
    numberField = std::make_shared<TextField>(Rect{kControlX + 190, opacityY, 50, 24});
    // The field just displays the opacity; the slider is the control that changes it.
    numberField->setEditable(false);
    numberField->setAlignment(platform::TextAlignment::right);
    numberField->setTextColor(legacyColor(legacy_color::defaultTextColor));
    page->addSubview(numberField);

    perspectivePointRaysDropdownMenu = std::make_shared<PopUpButton>(Rect{kControlX, row("Perspective Rays"), 100, 26});
    // The titles are bare numbers because didChangePerspectiveVanishingpointAmount reads the count
    // back from the title. Any added word would make that parse fail and the choice go unstored.
    for (int count : kRayCounts) perspectivePointRaysDropdownMenu->addItem(std::to_string(count));
    perspectivePointRaysDropdownMenu->setAction([this](PopUpButton& p) { didChangePerspectiveVanishingpointAmount(p); });
    page->addSubview(perspectivePointRaysDropdownMenu);
    return page;
}

std::shared_ptr<View> PreferencesViewController::makeShortcutsPage(Size size) {
    auto page = std::make_shared<View>(Rect{{0, 0}, size});
    const double top = size.height - 34;
    page->addSubview(label("Shortcuts", Rect{kPageInset, top, 300, 20}, true));
    const double column = (size.width - 2 * kPageInset) / 2;
    const auto& rows = shortcutRows();
    // Rounds up, so an odd row goes to the left column: 13 rows give 7 on the left (0 to 6) and 6
    // on the right (7 to 12).
    const std::size_t leftRows = (rows.size() + 1) / 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool right = i >= leftRows;
        const double x = kPageInset + (right ? column + 10 : 0);
        // The right column counts from its own top. Row 9 is the third one there, 9 - 7 = 2, and
        // lands at top - 30 - 56.
        const double y = top - 30 - double(right ? i - leftRows : i) * 28;
        page->addSubview(label(rows[i].label, Rect{x, y, 110, 18}));
        shortcutContainers[i] = std::make_shared<RecorderContainer>(Rect{x + 112, y, column - 124, platform::ShortcutRecorder::kHeight});
        page->addSubview(shortcutContainers[i]);
    }
    return page;
}

// Relies on loadView having made closeButton and the pages. Clipping goes with the corner radius,
// so that subviews do not draw past the rounded corners.
void PreferencesViewController::viewDidLoad() {
    view()->setWantsLayer(true);
    view()->setClipsToBounds(true);
    view()->setCornerRadius(MenuPreferencesView::kCornerRadius);
    closeButton->delegate = this;
    // didPressMenuButton ignores a button of any other type, so without this line a click would
    // not close the window.
    closeButton->type = MenufunctionalityType::CloseWindow;
    setUpControls();
}

// ---- filling the controls ------------------------------------------------------------------------

void PreferencesViewController::setUpControls() {
    // Set after the pages are in place, so a selection made while loadView adds them does not
    // reach didSelect and cannot raise the shortcut alert.
    tabView->setDelegate(this);
    auto& d = defaults();
    const std::pair<Button*, const char*> toggles[] = {{launchOnStartupToggle.get(), kLaunchOnStartupKey},
                                                       {deactivateOnEraserToggle.get(), kDeactivateOnEraserKey},
                                                       {autoFocusToggle.get(), kAutomaticFocusSwitchingKey},
                                                       {showHelperLinesToggle.get(), kShowHelperLinesKey}};
    for (const auto& [button, key] : toggles)
        button->setState(d.boolForKey(key) ? platform::ControlState::on : platform::ControlState::off);

    // Asks whether the key exists, since a stored 0 is a valid, fully transparent choice and must
    // not be taken for a missing value, which means 1.
    const double alpha = d.contains(kIndicatorAlphaKey) ? d.doubleForKey(kIndicatorAlphaKey) : 1.0;
    std::optional<Color> stored;
    if (const auto data = d.dataForKey(kIndicatorColorKey)) {
        if (const auto archived = unarchiveSetting<ArchivedColor>(*data)) stored = colorFromArchive(*archived);
        if (!stored) platform::Log::error("[Prefs] \"indicatorColor\" ist keine Farbe — die Akzentfarbe wird gezeigt");
    }
    // The separately stored opacity replaces the alpha inside the archived colour: an archive with
    // alpha 1 and a stored opacity of 0.5 shows at 0.5. With no usable colour the accent blue
    // stands in and becomes indicatorColor on the next line.
    colorWell->setColor(stored ? stored->withAlphaComponent(alpha) : accentBlue().withAlphaComponent(1.0));
    indicatorColor = colorWell->color();
    showOpacity(alpha);
    indicatorAlpha = static_cast<float>(alpha);

    // A number outside the menu, such as -1 or 3 with three items, selects System. The stored
    // value itself is left alone.
    const auto skin = d.integerForKey(kSkinModeKey);
    appearanceDropdownMenu->selectItemAtIndex(skin >= 0 && skin < appearanceDropdownMenu->numberOfItems() ? int(skin) : 0);
    selectStoredRayAmount();
    installShortcutRecorders();
}

// Brings field and slider to the same opacity: 0.75 shows as "0.75" and puts the slider at 7.5.
void PreferencesViewController::showOpacity(double alpha) {
    numberField->setStringValue(opacityText(alpha));
    opacitySlider->setDoubleValue(alpha * 10);
}

void PreferencesViewController::selectStoredRayAmount() {
    const auto stored = defaults().integerForKey(kRayAmountKey);
    int index = 0;
    // Starts at 1 because index 0 is already the fallback. A stored 92 selects index 3; a count
    // that is not in the list, say 100, shows as 16 while the stored number stays as it is.
    for (std::size_t i = 1; i < kRayCounts.size(); ++i)
        if (stored == kRayCounts[i]) index = int(i);
    perspectivePointRaysDropdownMenu->selectItemAtIndex(index);
}

// ---- shortcut recorders --------------------------------------------------------------------------

void PreferencesViewController::installShortcutRecorders() {
    auto& shortcuts = shortcuts_ ? *shortcuts_ : platform::Shortcuts::shared();
    const auto& rows = shortcutRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each call makes new recorders and adds them to the containers without removing earlier
        // ones, so this belongs to the single set-up of a view.
        recorders_[i] = platform::ShortcutRecorder::forShortcut(shortcuts, std::string(rows[i].name));
        embedRecorder(recorders_[i], *shortcutContainers[i]);
    }
}

void PreferencesViewController::embedRecorder(std::shared_ptr<platform::ShortcutRecorder> recorder, View& container) {
    container.addSubview(recorder);
    // Sized at once, so the recorder has its frame before the container's next layout pass.
    recorder->setFrame(container.bounds());
    container.setNeedsLayout();
}

// Gives null for a name that is not in shortcutRows(), and for every name until the recorders are
// installed. The recorder stays owned by this controller.
platform::ShortcutRecorder* PreferencesViewController::recorder(std::string_view name) const {
    const auto& rows = shortcutRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return recorders_[i].get();
    return nullptr;
}

// ---- the settings controls -----------------------------------------------------------------------

void PreferencesViewController::storedSettingsDidChange() { reloadSettingsFromDefaults(appDelegate.get(), defaults()); }

void PreferencesViewController::didToggleLaunchOnStartup(Button& sender) {
    // Runs before anything is stored, because the system may refuse. If the user ticks the box and
    // is refused, on turns from true to false, the box is unticked and false is what gets stored,
    // once the modal alert has been closed.
    bool on = sender.state() != platform::ControlState::off;
    if (const auto refused = LaunchOnStartup::set(on)) {
        // The switch goes back to what the next login does, stored so, and the alert says why.
        on = !on;
        sender.setState(on ? platform::ControlState::on : platform::ControlState::off);
        platform::Alert alert;
        alert.setStyle(platform::AlertStyle::warning);
        alert.setMessageText(refused->headline);
        alert.setInformativeText(refused->reason);
        alert.addButton("OK");
        alert.setLevel(platform::windowLevelForKey(platform::WindowLevelKey::overlay));
        // The answer to the user's own click: in front, with the keyboard, whichever program had it.
        alert.setActivatesApplication(true);
        (void)alert.runModal();
    }
    defaults().setBool(kLaunchOnStartupKey, on);
    storedSettingsDidChange();
}

void PreferencesViewController::didToggleDeactivateOnEraser(Button& sender) {
    const bool on = sender.state() != platform::ControlState::off;
    defaults().setBool(kDeactivateOnEraserKey, on);
    storedSettingsDidChange();
    // Comes after the reload, so the settings store already holds the new value when the overlay
    // is told. The delegate is optional.
    if (delegate) delegate->deactivateOnEraserDidChange(on);
}

void PreferencesViewController::didToggleAutoFocus(Button& sender) {
    defaults().setBool(kAutomaticFocusSwitchingKey, sender.state() != platform::ControlState::off);
    storedSettingsDidChange();
}

void PreferencesViewController::didToggleShowHelperLines(Button& sender) {
    defaults().setBool(kShowHelperLinesKey, sender.state() != platform::ControlState::off);
    storedSettingsDidChange();
    if (delegate) delegate->helperLinesDidChange();
}

void PreferencesViewController::didChangeIndicatorColor(platform::ColorWell& sender) {
    // The colour is kept whole (with the panel's alpha); what shows uses the opacity set here.
    const Color picked = sender.color().usingColorSpace(platform::ColorSpace::deviceRGB).value_or(sender.color());
    // Both keys have to be written before storedSettingsDidChange below, since one reload picks up
    // colour and opacity together.
    defaults().set(kIndicatorColorKey, archiveSetting(archiveOf(picked)));
    // The opacity does not change here. The stored double is kept when it is the opacity shown
    // (0.8 stays 0.8, not the float's 0.800000011920929): a changed opacity would have the
    // settings store's observers write the indicator colour while the store is still loading.
    if (!defaults().contains(kIndicatorAlphaKey) ||
        static_cast<float>(defaults().doubleForKey(kIndicatorAlphaKey)) != indicatorAlpha)
        defaults().setDouble(kIndicatorAlphaKey, double(indicatorAlpha));
    // Must be set before showIndicatorColor, which builds the shown colour from this field and not
    // from the well.
    indicatorColor = picked;
    storedSettingsDidChange();
    showIndicatorColor();
}

// A slider value of 7.5 is stored as 0.75 in full double precision, while indicatorAlpha keeps a
// float. The colour is written as well, so a fallback blue that was never stored gets its own
// entry with the first move of the slider.
void PreferencesViewController::didChangeIndicatorAlpha(double value) {
    const double alpha = value / 10;
    defaults().setDouble(kIndicatorAlphaKey, alpha);
    defaults().set(kIndicatorColorKey, archiveSetting(archiveOf(indicatorColor)));
    numberField->setStringValue(opacityText(alpha));
    indicatorAlpha = static_cast<float>(alpha);
    storedSettingsDidChange();
    showIndicatorColor();
}

// Takes red, green and blue from indicatorColor and the alpha from indicatorAlpha. The field
// itself is not changed, so the alpha picked in the panel is still there for the next archive.
void PreferencesViewController::showIndicatorColor() {
    const Color shown = Color::calibratedRGB(indicatorColor.redComponent(), indicatorColor.greenComponent(),
                                             indicatorColor.blueComponent(), double(indicatorAlpha));
    colorWell->setColor(shown);
    if (delegate) delegate->indicatorColorDidChange(shown);
}

void PreferencesViewController::didChangeUIAppearance(PopUpButton& sender) {
    const int index = sender.indexOfSelectedItem();
    // Anything but Dark or Light, including no selection, is applied as 0, the System entry.
    const std::int64_t mode = index == 1 || index == 2 ? index : 0;
    if (appDelegate) appDelegate->applyAppearance(mode);
    defaults().setInteger(kSkinModeKey, index);
    storedSettingsDidChange();
}

void PreferencesViewController::didChangePerspectiveVanishingpointAmount(PopUpButton& sender) {
    // What is stored is the count and not the position: choosing "92" writes 92, which
    // selectStoredRayAmount looks up again. A title that is no number leaves the settings
    // untouched.
    const auto count = decimalInteger(sender.titleOfSelectedItem());
    if (!count) return;
    defaults().setInteger(kRayAmountKey, *count);
    storedSettingsDidChange();
    if (delegate) delegate->rayAmountDidChange();
}

void PreferencesViewController::didPressWebsiteLinkButton() {
    openLegacyLink(appDelegate ? appDelegate->overlayViewController.get() : nullptr, kWebsiteURL);
}

// ---- reset, tabs and closing ---------------------------------------------------------------------

void PreferencesViewController::didPressResetSettingsButton() {
    // Shows the first count, 16, in the pop-up.
    perspectivePointRaysDropdownMenu->selectItemAtIndex(0);
    PersistencyManager::shared().resetToolSettings();
    storedSettingsDidChange();
    // The reset and the reload are done by now; the rest just brings an existing menu bar up to
    // date.
    if (!appDelegate || !appDelegate->menuViewController) return;
    // The cast is unchecked, so the host's menuViewController has to be a MenuBarViewController.
    auto* bar = static_cast<MenuBarViewController*>(appDelegate->menuViewController.get());
    // Built after the reset, so the preset carries the default values to the bar. If none can be
    // made, the bar keeps its preset and still updates its expand button.
    if (auto preset = PersistencyManager::shared().makePresetFromStoredSettings()) bar->applyPreset(*preset, true);
    bar->updateExpandWindowButton();
}

void PreferencesViewController::didSelect(platform::TabView& tabs, platform::TabViewItem& item) {
    // A page that is not shown is out of the window and misses appearance changes: the number
    // field takes the text colour of the current appearance again.
    numberField->setTextColor(legacyColor(legacy_color::defaultTextColor));
    // The colour above is refreshed on every page change; from here on just the shortcuts page
    // matters.
    if (tabs.indexOfItem(&item) != kShortcutsPage) return;
    if (defaults().boolForKey(kShortcutsWarningShownKey)) return;
    showShortcutConflictAlert();
    // Stored once the alert has been closed, so the next choice of this page returns at the check
    // above.
    defaults().setBool(kShortcutsWarningShownKey, true);
}

void PreferencesViewController::showShortcutConflictAlert() {
    platform::Alert alert;
    alert.setStyle(platform::AlertStyle::warning);
    alert.setMessageText("Heads up!");
    alert.setInformativeText(
        "Nibwise!' shortcuts might interfere with your apps shortcuts - although we're trying to block assigning the "
        "most common shortcuts. In such a case consider to assign a different shortcut.");
    alert.addButton("Got it!");
    alert.setLevel(platform::windowLevelForKey(platform::WindowLevelKey::overlay));
    // Shown for the user's click on the page: in front, with the keyboard, whichever program had it.
    alert.setActivatesApplication(true);
    (void)alert.runModal();
}

void PreferencesViewController::didPressMenuButton(MenuButton& sender) {
    if (sender.type != MenufunctionalityType::CloseWindow) return;
    // The view may not be in a window, in which case there is nothing to close.
    if (auto* window = view()->window()) window->close();
}

// ---- moving the window ---------------------------------------------------------------------------

void PreferencesViewController::mouseDown(UIEvent& event) {
    // The grab point, in window coordinates, stays fixed for the whole drag; mouseDragged combines
    // it with the current pointer position.
    mouseWindowOffset = event.locationInWindow;
    isDragging = true;
}

void PreferencesViewController::mouseDragged(UIEvent&) {
    auto* window = view()->window();
    if (!isDragging || !mouseWindowOffset || !window) return;
    // The size is passed through unchanged, so a drag moves the window without resizing it. When
    // constrainedOrigin gives no origin, the window stays where it is.
    const Size size = window->frame().size;
    if (const auto origin = DetachedWindowDragging::constrainedOrigin(UIEvent::mouseLocation(), *mouseWindowOffset, size))
        window->setFrame(Rect{*origin, size}, true);
}

// The offset is left in place; the cleared flag alone makes mouseDragged ignore events until the
// next mouseDown.
void PreferencesViewController::mouseUp(UIEvent&) { isDragging = false; }

}  // namespace nw
