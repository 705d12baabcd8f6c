/*
 * Builds three curve buttons over a tab view of editors, restores the stored choice, and turns a
 * press into a stored kind, a reloaded editor and a call to the delegate. loadView makes the
 * outlets and viewDidLoad wires them, so code that touches them has to run after loadView. A
 * kind's number is both the stored setting and the tab index, which ties the page order to the
 * enum. Edits pass from an editor through this controller to the delegate, while saving the curves
 * is a separate call.
 */
#include "legacy/PressureMapViewController.h"

#include "legacy/LegacyArtwork.h"
#include "legacy/MenuBarViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"

namespace nw {

using platform::Rect;
using platform::Size;
using AS = MenuButton::ActivationState;
using IS = MenuButton::InteractionState;

namespace {

constexpr double kButton = 40;
// Across, 22 + 180 + 22 fills the 224-point content width; upwards, the editor ends at 202, inside
// its 212-point page. One frame for all three editors also keeps their shared map size the same
// whichever is made last.
constexpr Rect kEditorFrame{22, 22, 180, 180};

// The stored number's integer value; none when it is absent or not a number.
std::optional<std::int64_t> storedInteger(const platform::UserDefaults& defaults, const char* key) {
    const auto value = defaults.objectForKey(key);
    if (!value) return std::nullopt;
    switch (value->kind()) {
    // A toggle stored as true counts as 1 and so passes the same test as the integer 1.
    case platform::PlistKind::Boolean: return value->asBool() ? 1 : 0;
    case platform::PlistKind::Integer: return value->asInt();
    case platform::PlistKind::Real: {
        // A real beyond the integers (or not a number at all) has no integer value to take.
        const double d = value->asDouble();
        // Converting a double outside the 64-bit range is undefined, so this check has to precede
        // the cast. NaN fails both comparisons and is turned away too. Within range the fraction
        // is dropped: 1.9 gives 1.
        if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    default: return std::nullopt;
    }
}

// The image is updated last, once both states hold their new values.
void showState(MenuButton& button, AS activation, IS interaction) {
    button.activationState = activation;
    button.interactionState = interaction;
    button.updateImage();
}

}  // namespace

// Null selects the standard defaults, so the pointer is never null. The object is not owned and
// must outlive the controller and the editors, which receive a reference to it.
PressureMapViewController::PressureMapViewController(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard()) {}

void PressureMapViewController::attachBar(MenuBarViewController& menuBar) {
    ToolPopoverController::attachBar(menuBar);
    // An unowned pointer: the bar has to stay alive for as long as this controller can report to
    // it.
    delegate = &menuBar;
}

std::shared_ptr<platform::View> PressureMapViewController::loadView() {
    auto root = std::make_shared<MenuPopupContainerView>(Rect{{0, 0}, kContentSize});
    buildContent(*root);
    return root;
}

void PressureMapViewController::buildContent(platform::View& root) {
    // 270 - 40 - 14 puts the buttons' lower edge at 216, leaving 14 points above them.
    const double top = kContentSize.height - kButton - 14;
    const Size artwork{34, 34};
    auto makeButton = [&](double x, const char* symbol) {
        auto button = std::make_shared<PopOverButton>(Rect{x, top, kButton, kButton});
        button->images = legacyButtonImages(symbol, artwork);
        button->updateImage();
        root.addSubview(button);
        return button;
    };
    // Four equal gaps around three buttons: (224 - 120) / 4 = 26, so they start at 26, 92 and 158.
    const double gap = (kContentSize.width - 3 * kButton) / 4;
    linearMapButton = makeButton(gap, "function");
    bezierMapButton = makeButton(2 * gap + kButton, "point.topleft.down.to.point.bottomright.curvepath");
    drawMapButton = makeButton(3 * gap + 2 * kButton, "scribble.variable");
    tabView = std::make_shared<MenuTabView>(Rect{0, 0, kContentSize.width, top - 4});
    root.addSubview(tabView);
    linearTransferView = std::make_shared<LinearMapView>(kEditorFrame, defaults());
    bezierTransferView = std::make_shared<BezierMapView>(kEditorFrame, defaults());
    graphTransferView = std::make_shared<GraphMapView>(kEditorFrame, defaults());
    // The order here sets the tab indexes: linear 0, Bezier 1, hand-drawn 2. Changing it would
    // make both the stored kind and a button press open the wrong editor.
    for (std::shared_ptr<platform::View> editor : std::initializer_list<std::shared_ptr<platform::View>>{
             linearTransferView, bezierTransferView, graphTransferView}) {
        auto page = std::make_shared<platform::View>(tabView->bounds());
        page->addSubview(editor);
        tabView->addTabViewItem(page);
    }
}

void PressureMapViewController::viewDidLoad() {
    ToolPopoverController::viewDidLoad();
    setUp();
}

void PressureMapViewController::setUp() {
    if (auto* container = dynamic_cast<MenuPopupContainerView*>(view())) container->delegate = this;
    linearMapButton->delegate = this;
    // The type is what didPressMenuButton goes by; a button without one is ignored.
    linearMapButton->type = MenufunctionalityType::PressureMapLinear;
    bezierMapButton->delegate = this;
    bezierMapButton->type = MenufunctionalityType::PressureMapBezier;
    drawMapButton->delegate = this;
    drawMapButton->type = MenufunctionalityType::PressureMapDraw;
    linearTransferView->delegate = this;
    bezierTransferView->delegate = this;
    graphTransferView->delegate = this;
    // Comes last because it needs the finished buttons and tab view.
    selectStoredMapType();
}

void PressureMapViewController::resetMapButtons() {
    for (auto* button : {linearMapButton.get(), bezierMapButton.get(), drawMapButton.get()})
        showState(*button, AS::Disabled, IS::None);
}

void PressureMapViewController::selectStoredMapType() {
    resetMapButtons();
    // A missing or non-numeric toggle compares unequal to 1 and so reads as off.
    const bool on = storedInteger(defaults(), kPressureMapToggleKey) == 1;
    MenuButton* button = linearMapButton.get();
    int tab = 0;
    const auto type = storedInteger(defaults(), kPressureMapTypeKey);
    // Any other value, or none, leaves the linear button and tab 0 chosen above.
    if (type == 2) {
        button = drawMapButton.get();
        tab = 2;
    } else if (type == 1) {
        button = bezierMapButton.get();
        tab = 1;
    }
    // With the map off, the stored kind's editor is still shown but no button is lit.
    showState(*button, on ? AS::Enabled : AS::Disabled, on ? IS::Hover : IS::None);
    tabView->selectTabViewItemAtIndex(tab);
}

// Writes each editor's current curve, whichever tab is open. An editor without a curve has its key
// removed.
void PressureMapViewController::saveAllMaps() {
    writeCurve(defaults(), curve_key::linear, linearTransferView->points);
    writeCurve(defaults(), curve_key::bezierPoints, bezierTransferView->points);
    writeCurve(defaults(), curve_key::bezierHandles, bezierTransferView->handles);
    writeCurve(defaults(), curve_key::graph, graphTransferView->values);
}

void PressureMapViewController::didPressMenuButton(MenuButton& sender) {
    if (!sender.type) return;
    PressureMapTransferType kind;
    PopOverButton* others[2];
    switch (*sender.type) {
    case MenufunctionalityType::PressureMapLinear:
        kind = PressureMapTransferType::Linear;
        others[0] = bezierMapButton.get();
        others[1] = drawMapButton.get();
        break;
    case MenufunctionalityType::PressureMapBezier:
        kind = PressureMapTransferType::Bezier;
        others[0] = linearMapButton.get();
        others[1] = drawMapButton.get();
        break;
    case MenufunctionalityType::PressureMapDraw:
        kind = PressureMapTransferType::Graph;
        others[0] = linearMapButton.get();
        others[1] = bezierMapButton.get();
        break;
    default: return;
    }
    // Stored before the delegate is called, so that anything reading the setting during that call
    // finds the new kind.
    defaults().setInteger(kPressureMapTypeKey, static_cast<int>(kind));
    switch (kind) {
    case PressureMapTransferType::Linear:
        linearTransferView->loadMap();
        linearTransferView->setNeedsDisplay();
        break;
    case PressureMapTransferType::Bezier:
        bezierTransferView->loadMap();
        // The Bezier editor takes a separate scaling step after loading, and before it is redrawn.
        bezierTransferView->scaleLoaded();
        bezierTransferView->setNeedsDisplay();
        break;
    case PressureMapTransferType::Graph:
        graphTransferView->loadValues();
        graphTransferView->setNeedsDisplay();
        break;
    }
    // The pressed button's state is passed on as it stands; this method resets only the other two.
    if (delegate) delegate->pressureMapTypeSelected(kind, sender.activationState);
    tabView->selectTabViewItemAtIndex(static_cast<int>(kind));
    for (auto* other : others) showState(*other, AS::Disabled, IS::None);
}

void PressureMapViewController::linearMapDidChange(const BreakpointList& points) {
    if (delegate) delegate->linearMapDidChange(points);
}

void PressureMapViewController::bezierMapDidChange(const BreakpointList& points, const HandleList& handles) {
    if (delegate) delegate->bezierMapDidChange(points, handles);
}

void PressureMapViewController::graphMapDidChange(const std::vector<double>& values) {
    if (delegate) delegate->graphMapDidChange(values);
}

void PressureMapViewController::popupContainerViewMouseExited() {
    if (delegate) delegate->pressureMapPopoverMouseExited();
}

// ---- torn off ---------------------------------------------------------------------------------

std::shared_ptr<platform::View> DetachedPressureMapViewController::loadView() {
    auto root = std::make_shared<PopupContainerViewDetached>(Rect{{0, 0}, kContentSize});
    buildContent(*root);
    // The buttons are looked up when the function is called, not when it is installed.
    dragging.install(*root, [this] {
        return std::vector<const platform::View*>{linearMapButton.get(), bezierMapButton.get(), drawMapButton.get()};
    });
    return root;
}

void DetachedPressureMapViewController::viewDidLoad() {
    // The base wires the curve buttons; the close button belongs to the dragging helper and is
    // wired here.
    PressureMapViewController::viewDidLoad();
    dragging.closeButton->delegate = this;
    dragging.closeButton->type = MenufunctionalityType::CloseWindow;
}

void DetachedPressureMapViewController::didPressMenuButton(MenuButton& sender) {
    // For the close button the base returns before storing or reporting anything, so closing
    // leaves the chosen kind alone.
    PressureMapViewController::didPressMenuButton(sender);
    if (sender.type == MenufunctionalityType::CloseWindow)
        if (auto* w = view()->window()) w->close();
}

}  // namespace nw
