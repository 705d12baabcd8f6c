/*
 * Turns the stored filter mode and identifier list into controls and rows, and turns clicks back
 * into changes of the settings. Edits of the list go through one route: a new list is built,
 * handed to the settings store and saved, and no edit touches a row itself. Rows are made in
 * rebuildRows(), which update() calls when the stored identifiers differ from shownIDs_, the copy
 * taken at the last rebuild. New identifiers come from the file panel or the add menu, and both
 * end in addApplication(), where the program's own identifier and duplicates are dropped. Names
 * and icons are looked up from the identifier and are not stored by this view.
 */
#include "preferences/V4PrefsApplicationsView.h"

#include <algorithm>
#include <filesystem>

#include "platform/ApplicationDirectory.h"
#include "platform/Bundle.h"
#include "platform/DesktopEntries.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "settings/SettingsStore.h"

namespace nw {

using namespace platform;

namespace {

// Shown for mode 0; update() shows the other caption for every other value.
constexpr const char* kExcludeCaption = "Nibwise works everywhere except in listed apps.";
constexpr const char* kIncludeCaption = "Nibwise only works in listed apps.";
constexpr double kListHeight = 200;  // pt
// The body's padding of 20 on each side and this width add up to 640.
constexpr double kListWidth = 600;   // pt, the tab's width less its insets

constexpr double kIconSide = 20;  // pt

// An application's icon from the desktop's icon theme, else the generic application symbol.
class ApplicationIconView final : public prefs::FixedSizeView {
public:
    // The theme lookup happens once, here, so a redraw does not search the theme again. A failed
    // lookup leaves image_ empty and draw() falls back to the symbol.
    explicit ApplicationIconView(const std::string& icon)
        : FixedSizeView({kIconSide, kIconSide}), image_(Image::themeIcon(icon, kIconSide)) {}
    bool isFlipped() const override { return true; }
    void draw(const Rect&) override {
        // If the symbol cannot be found either, the square stays blank, but it keeps its size and
        // the row its alignment.
        if (image_) image_->drawInRect(bounds());
        else if (auto symbol = Image::systemSymbol("app", kIconSide)) symbol->drawInRect(bounds(), 1.0, Color::secondaryLabelColor());
    }

private:
    std::optional<Image> image_;
};

// An empty identifier becomes nullopt, so addApplication() then skips its comparison with the
// program itself.
std::optional<std::string> ownBundleID() {
    const std::string id = Bundle::main().identifier;
    if (id.empty()) return std::nullopt;
    return id;
}

}  // namespace

V4PrefsApplicationsView::V4PrefsApplicationsView(SettingsStore& settings) : settings_(settings) {
    // The segment index is stored as the mode, so the order of the titles matters: 0 excludes, 1
    // includes. The action only sets the value; the save comes from the observer at the end of the
    // constructor, which also covers a mode changed elsewhere.
    mode_ = SegmentedControl::make({"Exclude listed apps", "Include listed apps"},
                                   [this](SegmentedControl& s) { settings_.setAppChooserMode(s.selectedSegment()); });
    mode_->setFrameSize(mode_->intrinsicSize());
    mode_->setToolTip("Mode");
    caption_ = prefs::text(kExcludeCaption, prefs::captionFont(), Color::secondaryLabelColor(), true);

    add_ = Button::makeImage(*Image::systemSymbol("plus", 13), [this](Button&) { showAddMenu(); }, Rect{0, 0, 24, 24});
    auto header = prefs::line({prefs::text("Applications", prefs::subheadlineFont(FontWeight::medium), Color::labelColor()),
                               std::make_shared<Spacer>(), add_});
    list_ = prefs::vstack(0);
    list_->setAlignment(StackView::Alignment::fill);
    listScroll_ = std::make_shared<ScrollView>(Rect{0, 0, kListWidth, kListHeight});
    listScroll_->setBorder(Color::separatorColor(), 1);
    listScroll_->setClipsToBounds(true);
    listScroll_->setDocumentFollowsWidth(true);
    listScroll_->setDocumentView(list_);

    auto body = prefs::vstack(16, {prefs::heading("Application Filter"), prefs::vstack(8, {mode_, caption_}),
                                   prefs::vstack(8, {header, listScroll_})});
    body->setPadding({20, 20, 20, 20});
    setBody(body);
    refresh();
    // Every later change of the mode (not the value shown first) saves.
    modeObserver_ = onChange<std::int64_t>(settings_.appChooserModeProperty(), [this](const std::int64_t&, const std::int64_t&) { save(); });
}

V4PrefsApplicationsView::~V4PrefsApplicationsView() = default;

void V4PrefsApplicationsView::save() { settings_.savePersistedSettings(); }

std::string V4PrefsApplicationsView::modeCaption() const { return caption_->text(); }

// Works from the settings alone, so it gives the same result whether the change came from this tab
// or from elsewhere.
void V4PrefsApplicationsView::update() {
    const auto mode = settings_.appChooserMode();
    // The control has two segments but the stored mode is a wider integer: a stored 5, for
    // example, selects segment 1 and shows the include caption.
    mode_->setSelectedSegment(mode == 0 ? 0 : 1);
    caption_->setText(mode == 0 ? kExcludeCaption : kIncludeCaption);
    const auto& ids = settings_.appChooserBundleIDs();
    // An unchanged list keeps its row views, so a change of mode alone rebuilds nothing. Order
    // counts in the comparison: going from {a, b} to {b, a} rebuilds. The second test catches rows
    // and identifiers of which just one is empty.
    if (ids != shownIDs_ || rows_.empty() != ids.empty()) rebuildRows(ids);
}

// Replaces every row instead of patching single ones, and keeps rows_, list_ and shownIDs_ in the
// same order as ids.
void V4PrefsApplicationsView::rebuildRows(const std::vector<std::string>& ids) {
    shownIDs_ = ids;
    list_->removeAllArrangedSubviews();
    rows_.clear();
    for (const auto& id : ids) {
        // The button remembers the identifier, not its position, so it does not depend on where
        // the row stands. If the stored list holds an identifier twice, pressing either button
        // removes both.
        auto remove = Button::makeImage(*Image::systemSymbol("minus.circle", 13),
                                        [this, id](Button&) { removeApplication(id); }, Rect{0, 0, 20, 20});
        remove->setContentTintColor(Color::secondaryLabelColor());
        // The name stands above the raw identifier. For an application with neither a desktop
        // entry nor a bundle that can be found, both lines carry the identifier.
        auto names = prefs::vstack(1, {prefs::text(isolatedName(QString::fromStdString(displayName(id))).toStdString(), prefs::calloutFont(), Color::labelColor()),
                                       prefs::text(id, prefs::captionFont(), Color::secondaryLabelColor())});
        // The remove button must stay the last view of the line: removeButton() takes the last one
        // and casts it without a check.
        auto row = prefs::line({std::make_shared<ApplicationIconView>(iconName(id)), names,
                                std::make_shared<Spacer>(), remove},
                               10);
        row->setPadding({4, 8, 4, 8});
        rows_.push_back(row);
        list_->addArrangedSubview(row);
    }
    // The document gets the full height of its rows, which may exceed the visible 200 pt: rows of
    // 260 pt in total leave 60 pt to scroll. An empty list still gets a height of 1 pt.
    list_->setFrame({0, 0, kListWidth, std::max(fittingSize(*list_, {kListWidth, 0}).height, 1.0)});
    list_->layout();
    // Comes after the new frame is set, since the scroll view has to take up the document's
    // changed size.
    listScroll_->reflectDocumentSize();
}

// A row past the end throws std::out_of_range from at().
Button& V4PrefsApplicationsView::removeButton(std::size_t row) const {
    return static_cast<Button&>(*rows_.at(row)->arrangedSubviews().back());
}

// ---- operations -----------------------------------------------------------------------------

void V4PrefsApplicationsView::addApplication(const std::string& bundleID) {
    // Both early returns leave before the save, so a refused identifier writes nothing.
    if (auto own = ownBundleID(); own && *own == bundleID) return;
    const auto& ids = settings_.appChooserBundleIDs();
    if (std::find(ids.begin(), ids.end(), bundleID) != ids.end()) return;
    // The getter gives a const reference, so the change is made on a copy and the whole list is
    // handed back.
    auto next = ids;
    next.push_back(bundleID);
    settings_.setAppChooserBundleIDs(std::move(next));
    save();
}

void V4PrefsApplicationsView::removeApplication(const std::string& bundleID) {
    auto next = settings_.appChooserBundleIDs();
    // The remaining identifiers keep their order: removing a from {a, b, a} leaves {b}.
    next.erase(std::remove(next.begin(), next.end(), bundleID), next.end());
    settings_.setAppChooserBundleIDs(std::move(next));
    save();
}

void V4PrefsApplicationsView::removeApplications(const std::vector<std::size_t>& offsets) {
    // The offsets all refer to the list as it was before the call. Building a second list keeps
    // them valid, where erasing in place would shift later positions: {a, b, c} with offsets {0,
    // 2} gives {b}. The order of the offsets and repeats among them make no difference.
    const auto& ids = settings_.appChooserBundleIDs();
    std::vector<std::string> next;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (std::find(offsets.begin(), offsets.end(), i) == offsets.end()) next.push_back(ids[i]);
    settings_.setAppChooserBundleIDs(std::move(next));
    save();
}

void V4PrefsApplicationsView::chooseFromApplicationsFolder() {
    auto panel = std::make_shared<OpenPanel>();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(true);
    const auto folders = ApplicationDirectory::applicationFolders();
    // With two or more folders the panel opens in the last one, with a single folder in that one,
    // and with none at the root.
    panel->setDirectory(folders.size() > 1 ? folders.back() : (folders.empty() ? "/" : folders.front()));
    panel->setAllowedFileTypes({ApplicationDirectory::kBundleExtension});
    // The answer may arrive after the tab is gone. The weak pointer expires with alive_, and the
    // handler tests it before it touches this.
    std::weak_ptr<bool> alive = alive_;
    // The handler holds the panel as well, because it reads the chosen files from it after the
    // answer.
    panel->begin([this, alive, panel](ModalResponse response) {
        if (alive.expired() || response != kModalResponseOK) return;
        // A bundle whose identifier cannot be read is passed over and the remaining ones are still
        // added.
        for (const auto& url : panel->urls())
            if (auto id = ApplicationDirectory::bundleIdentifierOfBundle(url.string())) addApplication(*id);
    });
}

std::vector<RunningApplication> V4PrefsApplicationsView::runningApplicationChoices() const {
    const auto own = ownBundleID();
    const auto& listed = settings_.appChooserBundleIDs();
    std::vector<RunningApplication> choices;
    // Programs with a window (by their entry, else by their window's class) and programs of an
    // installed entry, each application once however many processes it has.
    for (const auto& app : Workspace::shared().userApplications()) {
        if (app.bundleIdentifier == own) continue;
        if (std::find(listed.begin(), listed.end(), app.bundleIdentifier.value_or("")) != listed.end()) continue;
        choices.push_back(app);
    }
    // Capital letters come before small ones, so "Zed" stands ahead of "apple". Applications of
    // the same name keep the order in which the workspace gave them.
    std::stable_sort(choices.begin(), choices.end(),
                     [](const RunningApplication& a, const RunningApplication& b) { return a.localizedName < b.localizedName; });
    return choices;
}

// The menu is built anew at each call, so it reflects the programs running and the identifiers
// listed at that moment.
void V4PrefsApplicationsView::showAddMenu() {
    Menu menu;
    menu.addItem("Choose from Applications folder...", [this](MenuItem&) { chooseFromApplicationsFolder(); });
    menu.addSeparator();
    for (const auto& app : runningApplicationChoices()) {
        const std::string name = singleLineName(app.localizedName);
        // Falls back from the name to the identifier and then to "Unknown", so an item has a title
        // even when the name is empty after being made a single line.
        const std::string title = !name.empty() ? name : singleLineName(app.bundleIdentifier.value_or("Unknown"));
        // Copied for the action, because app belongs to a temporary list that ends with the loop.
        const auto id = app.bundleIdentifier;
        auto item = menu.addItem(title, [this, id](MenuItem&) {
            // Without an identifier there is nothing to store, so choosing such an item changes
            // nothing.
            if (id) addApplication(*id);
        });
        item->setTitleIsName(true);
        item->setImage(Image::themeIcon(app.bundleIdentifier ? iconName(*app.bundleIdentifier) : std::string(), 16));
    }
    menu.setAutoenablesItems(false);
    (void)menu.popUp(nullptr, {0, add_->bounds().height()}, add_.get());
}

std::string V4PrefsApplicationsView::iconName(const std::string& bundleID) {
    // The entry's theme icon; the generic application symbol without one.
    if (const auto entry = DesktopEntries::entry(bundleID); entry && !entry->icon.empty()) return entry->icon;
    return "app";
}

std::string V4PrefsApplicationsView::displayName(const std::string& bundleID) {
    // An entry's Name= may carry tabs and line feeds (its \t and \n escapes): the row shows one line.
    if (const auto entry = DesktopEntries::entry(bundleID); entry && !singleLineName(entry->name).empty())
        return singleLineName(entry->name);
    // Without a usable entry name the bundle's file name serves, less its last extension: a path
    // ending in "Draw 2.5.app" gives "Draw 2.5". The identifier itself is the last resort.
    const auto path = ApplicationDirectory::pathForBundleIdentifier(bundleID);
    if (!path) return bundleID;
    return std::filesystem::path(*path).stem().string();
}

}  // namespace nw
