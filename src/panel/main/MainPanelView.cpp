/*
 * Builds the panel from the settings: a header block, a scrolling stack with one block for each
 * section that isn't hidden, and a scrollbar beside it. Clicks don't change the widgets directly;
 * they write to the settings, the detach coordinator or the panel's controller. A change to
 * something the last build read, or to the set of detached sections, schedules one rebuild on the
 * main queue, which makes the header anew and the blocks only if the list's shape differs. Each
 * rebuild then lays out the children and schedules a report of the ideal height, which goes out as
 * a notification. Detached sections get content of their own in a separate container.
 */
#include "panel/main/MainPanelView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "panel/controls/PanelControls.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/main/DetachedSectionContainer.h"
#include "panel/controls/TabFocusKeeper.h"
#include "panel/main/PanelHeaderView.h"
#include "panel/main/PanelHost.h"
#include "panel/main/PanelScrollbar.h"
#include "panel/main/PanelSectionViews.h"
#include "panel/main/RecordingSectionView.h"
#include "panel/main/SectionListModel.h"
#include "panel/main/V4PanelWindow.h"
#include "panel/main/V4PanelWindowController.h"
#include "platform/DispatchQueue.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WidgetEffects.h"
#include "settings/SettingsStore.h"

namespace nw {

using namespace platform;
namespace sl = section_list;

namespace {

// The bottom inset is taken off in layoutChildren and added in reportIdealHeight; both must use
// the same value, or a window of the ideal height wouldn't fit the list exactly.
constexpr double kHeaderTopInset = 10, kHeaderBottomInset = 7, kDividerHeight = 9, kBottomInset = 4;
constexpr double kColumnWidth = 240;

// The panel's background: the translucent material in the panel's shape, whose corners at a
// docked screen edge are square.
class Surface final : public QWidget {
public:
    Surface(SettingsStore& settings, QWidget* parent) : QWidget(parent), settings_(settings) {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read at each paint, so a new docked side needs only a repaint. buildHeader reads the
        // same setting, which makes the change lead to a rebuild and its update of the surface.
        const auto side = settings_.v4DockedSideRaw();
        const double r = 12;
        const QRectF b = rect();
        // Corner radii: top left, top right, bottom right, bottom left.
        const double tl = side == 1 ? 0 : r, tr = side == 2 ? 0 : r, br = side == 2 ? 0 : r, bl = side == 1 ? 0 : r;
        // The outline runs clockwise from the end of the top left corner. A radius of 0 makes the
        // line reach the corner itself and the curve shrink to a point: with side 1 both left
        // corners are square and the right ones keep 12.
        QPainterPath path;
        path.moveTo(b.left() + tl, b.top());
        path.lineTo(b.right() - tr, b.top());
        path.quadTo(b.right(), b.top(), b.right(), b.top() + tr);
        path.lineTo(b.right(), b.bottom() - br);
        path.quadTo(b.right(), b.bottom(), b.right() - br, b.bottom());
        path.lineTo(b.left() + bl, b.bottom());
        path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - bl);
        path.lineTo(b.left(), b.top() + tl);
        path.quadTo(b.left(), b.top(), b.left() + tl, b.top());
        p.fillPath(path, qt(Color::regularMaterial()));
    }

private:
    SettingsStore& settings_;
};

// A hairline with room around it: insetY counts above and below. The header's divider (0, 4) is 1
// + 2 * 4 = 9 high, which must equal kDividerHeight, and the line in a card (8, 5) is 11 high.
class Line final : public QWidget {
public:
    Line(double insetX, double insetY, QWidget* parent) : QWidget(parent), insetX_(insetX), insetY_(insetY) {
        setFixedHeight(int(1 + 2 * insetY));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(insetX_, insetY_, width() - 2 * insetX_, 1), qt(panelStroke()));
    }

private:
    double insetX_, insetY_;
};

// A section drawn as a card: the row, a separator and the content on the card fill.
class Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qt(panelCardFill()));
        // The side insets of 5 match the margins makeBlock gives the card's column, so the row and
        // the content stay on the fill.
        p.drawRoundedRect(QRectF(rect()).adjusted(5, 0, -5, 0), 8, 8);
    }
};

}  // namespace

// The widgets come first, then the observers, and the first rebuild last, since it uses all of the
// widgets. It runs directly, not through the queue, so the panel has its header and sections when
// the constructor returns.
MainPanelView::MainPanelView(SettingsStore& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    surface_ = new Surface(settings_, this);
    headerBlock_ = new QWidget(surface_);
    divider_ = new Line(0, 4, headerBlock_);
    scroll_ = makePanelScrollArea(surface_);
    // Made without a parent: setWidget below hands it to the scroll area, which owns it from then
    // on.
    stack_ = new QWidget;
    stack_->setFixedWidth(int(kColumnWidth));
    stackLayout_ = new QVBoxLayout(stack_);
    stackLayout_->setContentsMargins(0, 0, 0, 0);
    stackLayout_->setSpacing(6);
    stackLayout_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(stack_);
    // The scroll area fills what it holds (setWidget turns the fill on). A filled widget is
    // opaque to Qt, which then paints it on its own, past the panel's greying and fading.
    stack_->setAutoFillBackground(false);
    stack_->installEventFilter(this);
    scrollbar_ = new PanelScrollbar([this](double y) { scrollTo(y); }, surface_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateScrollbar(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateScrollbar(); });

    // Goes into callbacks that may run after the view is gone. The weak pointer expires when
    // alive_ is destroyed with the view, and the callbacks test that before they touch a member.
    std::weak_ptr<bool> alive = alive_;
    // Passes the power state to the event tap, if a hook for it is set, and saves the settings.
    // The look isn't handled here: the build reads the power state, so the change also brings a
    // rebuild.
    powerObserver_ = settings_.powerEnabledProperty().observe([this](const bool&, const bool& on) {
        auto& setTap = PanelHost::shared().setEventTapEnabled;
        if (setTap) setTap(on);
        settings_.savePersistedSettings();
    });
    // Detached windows hide on suspension only while the power is on; with it off, suspending
    // leaves them shown.
    suspendedObserver_ = settings_.v4AppSuspendedProperty().observe([this](const bool&, const bool& suspended) {
        detachCoordinator_.setDetachedWindowsHidden(settings_.powerEnabled() && suspended);
    });
    // Detaching or re-docking can change the kind of block a section gets. The sets themselves are
    // ignored, because the build asks the coordinator about each section.
    detachedObserver_ = detachCoordinator_.detachedSections.observe(
        [this](const std::set<FeatureSection>&, const std::set<FeatureSection>&) { scheduleRebuild(); });
    // A closed section window brings its section back into the panel, opened. A notification
    // without a section name, or with one that matches no section, is ignored.
    sectionClosedObserver_ = NotificationCenter::shared().addObserver(
        SectionDetachCoordinator::kSectionWindowDidCloseNotification, {}, &DispatchQueue::main(),
        [this, alive](const Notification& n) {
            if (alive.expired()) return;
            const std::string* name = n.get<std::string>("section");
            if (!name) return;
            const auto section = featureSectionFromRawValue(*name);
            if (!section) return;
            detachCoordinator_.reDock(*section);
            setExpanded(*section, true);
        });
    rebuild();
}

MainPanelView::~MainPanelView() {
    *alive_ = false;
    // These three observers capture the bare this pointer and don't test alive, so they must be
    // removed before the view goes.
    settings_.powerEnabledProperty().removeObserver(powerObserver_);
    settings_.v4AppSuspendedProperty().removeObserver(suspendedObserver_);
    detachCoordinator_.detachedSections.removeObserver(detachedObserver_);
}

void MainPanelView::attachToWindow(Window* window) {
    // Kept because rebuild installs the grip again after it has made new widgets. Until a window
    // is attached, rebuild skips that step.
    window_ = window;
    installPanelDragGrip(surface_, window_);
}

// ---- building ---------------------------------------------------------------------------------

void MainPanelView::scheduleRebuild() {
    // Several changes in one turn of the main queue give one rebuild. Waiting for the queue also
    // matters because buildHeader deletes the old header at once, and the change may come from a
    // click handler inside it.
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::async([this, alive] {
        // A cleared flag means that another rebuild, such as one from rebuildNow, has run since
        // this was queued, so there is nothing left to do.
        if (alive.expired() || !rebuildScheduled_) return;
        rebuild();
    });
}

void MainPanelView::rebuildNow() { rebuild(); }

void MainPanelView::rebuild() {
    // Cleared before the build, so that a change made while building can schedule the next one.
    rebuildScheduled_ = false;
    // Must be made before the old header is deleted, while the focused control still exists. As a
    // named local it lives to the end of the function, and its destructor then finds the new
    // controls built and shown.
    const TabFocusKeeper keeper(*this);
    // Whatever the build reads of the settings rebuilds the panel when it changes.
    std::weak_ptr<bool> alive = alive_;
    // Tracked afresh on each rebuild, because what the build reads depends on which sections are
    // shown and open. The change callback only schedules and doesn't build in the middle of the
    // change.
    ObservationTracking::track([this] {
        buildHeader();
        buildSections();
        updateEffects();
    }, [this, alive] {
        if (!alive.expired()) scheduleRebuild();
    });
    if (window_) installPanelDragGrip(surface_, window_);
    layoutChildren();
    surface_->update();
    scheduleIdealHeightReport();
}

void MainPanelView::buildHeader() {
    // Deleted at once and made anew each time, since most inputs are plain values taken at build
    // time. Deleting the child also takes it out of headerBlock_.
    delete header_;
    PanelHeaderView::Inputs in;
    in.isEnabled = {[this] { return settings_.powerEnabled(); }, [this](bool v) { settings_.setPowerEnabled(v); }};
    in.isDocked = settings_.v4DockedSideRaw() != 0;
    // A panel that is switched off doesn't count as suspended; updateEffects applies the same rule
    // to the fading.
    in.isSuspended = settings_.powerEnabled() && settings_.v4AppSuspended();
    in.suspendedAppName = settings_.v4SuspendedAppName();
    in.isMinimized = settings_.v4PanelMinimized();
    in.hidPhase = settings_.hidVirtualDevicePhase();
    in.hidHint = settings_.hidVirtualDeviceHeaderHint();
    in.hidHintIsWarning = settings_.hidVirtualDeviceHintIsWarning();
    in.onSettings = [] {
        // The hook may be unset, and the button then does nothing; quitting works the same way.
        if (auto& show = PanelHost::shared().showPreferences) show();
    };
    in.onPin = [this] { pin(); };
    in.onUndock = [this] { undock(); };
    in.onQuit = [] {
        if (auto& quit = PanelHost::shared().terminate) quit();
    };
    in.onExpand = [this] { hideToggle(); };
    header_ = new PanelHeaderView(std::move(in), headerBlock_);
    // A child made after its parent is on screen stays hidden until it is shown.
    header_->show();
    divider_->setVisible(!settings_.v4PanelMinimized());
}

void MainPanelView::buildSections() {
    // The list as it would be built now. A change that leaves it as it is (a strength dragged in a
    // section, a tool switched within one) keeps the section views, so a drag in progress goes on.
    std::vector<SectionBlockShape> shape;
    for (auto section : allFeatureSections) {
        const auto kind = sl::blockKind(settings_, section, detachCoordinator_.isDetached(section));
        // Hidden sections are left out, so hiding or showing one changes the length of the shape
        // and forces new blocks.
        if (kind == sl::BlockKind::hidden) continue;
        const bool expanded = sl::expandedSections(settings_).count(section) > 0;
        const bool content = kind == sl::BlockKind::card && sl::buildsContent(settings_, section, expanded);
        shape.push_back({section, static_cast<int>(kind), expanded, content});
    }
    const bool minimized = settings_.v4PanelMinimized();
    // Set before the early return because minimizing isn't part of the shape: the section views
    // live on while the list is hidden.
    scroll_->setVisible(!minimized);
    // Opening a card changes its entry, so all blocks are made anew; dragging a slider inside one
    // changes none. An empty rows_ means nothing is built yet or no section is shown, and the
    // build goes on.
    if (!rows_.empty() && shape == sectionShape_) return;
    sectionShape_ = std::move(shape);
    // Both lists hold bare pointers to widgets that are about to go, so they are emptied first and
    // lookups can't return an old row.
    rows_.clear();
    contents_.clear();
    // takeAt hands over the layout item but not its widget, so the two are deleted separately. It
    // returns null once the layout is empty, which ends the loop.
    while (auto* item = stackLayout_->takeAt(0)) {
        if (auto* w = item->widget()) {
            // A row may be the widget whose click led here: delete after the event.
            w->hide();
            // The old block exists until the event loop deletes it. Being hidden, it is skipped
            // when TabFocusKeeper collects the controls for Tab's order.
            w->deleteLater();
        }
        delete item;
    }
    for (auto section : allFeatureSections) {
        const auto kind = sl::blockKind(settings_, section, detachCoordinator_.isDetached(section));
        if (kind == sl::BlockKind::hidden) continue;
        QWidget* block = makeBlock(section);
        stackLayout_->addWidget(block);
        // Shown now, not on Qt's next turn, so that the height reported next counts it.
        block->show();
    }
}

// Makes one of three blocks: a placeholder row at half opacity, a plain row, or a card with row,
// line and content. Each branch enters its row in rows_, which row() searches.
QWidget* MainPanelView::makeBlock(FeatureSection section) {
    const bool detached = detachCoordinator_.isDetached(section);
    const auto kind = sl::blockKind(settings_, section, detached);
    SectionRow::Config row;
    row.section = section;
    row.onTap = [this, section] { toggleSection(section); };
    row.onContextMenu = [this, section] { showSectionContextMenu(section); };
    if (kind == sl::BlockKind::placeholder) {
        row.trailingSymbol = "xmark";
        auto* r = new SectionRow(std::move(row), stack_);
        platform::setWidgetOpacity(*r, 0.5);
        rows_.emplace_back(section, r);
        return r;
    }
    // Set only after the placeholder has returned, so a placeholder offers no detach action.
    row.onDetach = [this, section] { detachSection(section); };
    if (kind == sl::BlockKind::row) {
        auto* r = new SectionRow(std::move(row), stack_);
        rows_.emplace_back(section, r);
        return r;
    }
    row.isExpanded = sl::expandedSections(settings_).count(section) > 0;
    row.isInCard = true;
    auto* card = new Card(stack_);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(5, 0, 5, 0);
    column->setSpacing(0);
    auto* r = new SectionRow(std::move(row), card);
    rows_.emplace_back(section, r);
    column->addWidget(r);
    column->addWidget(new Line(8, 5, card));
    // Null for a section that builds no content now; the card then holds just its row and the
    // line, and contents_ gets no entry.
    if (QWidget* content = sectionContent(section, false)) {
        content->setParent(card);
        setWindowDragBlocker(content);
        column->addWidget(content);
        contents_.emplace_back(section, content);
    }
    return card;
}

// Makes a new widget without a parent on each call, and the caller gives it a home: a card in
// makeBlock, a container in detachSection. forceExpanded gives a detached window the open content
// whatever the panel's own setting says. The result may be null.
QWidget* MainPanelView::sectionContent(FeatureSection section, bool forceExpanded) {
    const bool isExpanded = forceExpanded || sl::expandedSections(settings_).count(section) > 0;
    if (!sl::buildsContent(settings_, section, isExpanded)) return nullptr;
    if (section == FeatureSection::recordingPlayback) return new RecordingSectionView();
    if (const auto* build = PanelSectionViews::builder(section)) {
        QWidget* view = (*build)(isExpanded, settings_);
        if (view && section == FeatureSection::pressureMapping) view->setContentsMargins(0, 8, 0, 0);
        return view;
    }
    // Until the section's own view is registered its card stays empty.
    auto* empty = new QWidget;
    empty->setFixedHeight(12);
    return empty;
}

// ---- layout, effects, height ------------------------------------------------------------------

bool MainPanelView::showsScrollbar() const { return !settings_.v4PanelMinimized() && settings_.v4PanelHeightCapped(); }

// Places everything by hand. With a header of 24 the block is 10 + 24 + 7 + 9 = 50 high, or 41
// when minimized, without the divider. In a view 400 high the list then gets 400 - 50 - 4 = 346.
void MainPanelView::layoutChildren() {
    surface_->setGeometry(rect());
    const int headerHeight = header_ ? header_->sizeHint().height() : 24;
    const bool minimized = settings_.v4PanelMinimized();
    const int blockHeight = int(kHeaderTopInset + headerHeight + kHeaderBottomInset + (minimized ? 0 : kDividerHeight));
    headerBlock_->setGeometry(0, 0, int(kColumnWidth), blockHeight);
    if (header_) header_->setGeometry(0, int(kHeaderTopInset), int(kColumnWidth), headerHeight);
    divider_->setGeometry(0, int(kHeaderTopInset + headerHeight + kHeaderBottomInset), int(kColumnWidth),
                          int(kDividerHeight));
    const int scrollTop = blockHeight;
    // A window shorter than the header gives 0 here, not a negative height.
    const int scrollHeight = std::max(0, height() - scrollTop - int(kBottomInset));
    scroll_->setGeometry(0, scrollTop, int(kColumnWidth), scrollHeight);
    // The bar starts where the column ends, at x 240, so it shows only as far as the view is wider
    // than the column.
    scrollbar_->setGeometry(int(kColumnWidth), scrollTop, int(panel_scrollbar::kBarWidth), scrollHeight);
    updateScrollbar();
}

void MainPanelView::resizeEvent(QResizeEvent*) { layoutChildren(); }

// Paints nothing itself: the background belongs to surface_, which fills the view.
void MainPanelView::paintEvent(QPaintEvent*) {}

bool MainPanelView::eventFilter(QObject* watched, QEvent* event) {
    // Both events can mean that the list wants another height. The report is only scheduled,
    // because the layout may still be at work, and the event goes on to the stack.
    if (watched == stack_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        scheduleIdealHeightReport();
    return QWidget::eventFilter(watched, event);
}

// The effects exist only while they change something: Qt draws a widget with an effect through an
// offscreen pass, which costs time and misplaces the content in grabs of a taller window.
void MainPanelView::updateEffects() {
    // Power off takes the colour out (every pixel keeps its brightness, so texts keep their
    // contrast); a suspended panel is faded as a whole.
    const bool power = settings_.powerEnabled();
    setPanelPoweredOff(!power);
    // Greying goes on the surface and fading on the whole view; isGreyed and opacity read them
    // back from the same two widgets. With the power off the view stays at full opacity even while
    // suspended.
    platform::setWidgetSaturation(*surface_, power ? 1.0 : 0.0);
    platform::setWidgetOpacity(*this, power && settings_.v4AppSuspended() ? 0.6 : 1.0);
}

bool MainPanelView::isGreyed() const { return platform::widgetSaturation(*surface_) == 0.0; }
double MainPanelView::opacity() const { return platform::widgetOpacity(*this); }

void MainPanelView::scheduleIdealHeightReport() {
    // A burst of layout events ends in one report. The flag is cleared when the report runs, so
    // later events can ask for another.
    if (reportScheduled_) return;
    reportScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::async([this, alive] {
        if (!alive.expired()) reportIdealHeight();
    });
}

void MainPanelView::reportIdealHeight() {
    reportScheduled_ = false;
    // Runs any pending layout first, so that the size hint below counts the blocks just added or
    // removed.
    stackLayout_->activate();
    const double headerArea = headerBlock_->height();
    // While minimized there is no list to measure: the last measurement stands.
    if (!settings_.v4PanelMinimized()) stackIdealHeight_ = stackLayout_->sizeHint().height();
    const double stackHeight = stackIdealHeight_;
    // Nothing is posted before both parts have a height, nor while the list is empty.
    if (!(headerArea > 0) || !(stackHeight > 0)) return;
    const double ideal = headerArea + stackHeight + kBottomInset;
    // Posts only a changed total, which keeps the window's answer from setting off the same report
    // again. A header block of 50 and a list of 300 give 50 + 300 + 4 = 354.
    if (ideal == lastReported_) return;
    lastReported_ = ideal;
    NotificationCenter::shared().post(V4PanelWindowController::kContentSizeDidChangeNotification, {},
                                      {{"idealHeight", ideal}});
}

// ---- scrolling --------------------------------------------------------------------------------

PanelScrollMetrics MainPanelView::scrollMetrics() const {
    const auto* bar = scroll_->verticalScrollBar();
    return {double(bar->value()), double(stack_->height()), double(scroll_->viewport()->height())};
}

// Rounds to whole pixels, so 10.5 becomes 11. The bar clamps the value, and its change signal then
// refreshes the panel's scrollbar.
void MainPanelView::scrollTo(double y) { scroll_->verticalScrollBar()->setValue(int(std::lround(y))); }

void MainPanelView::updateScrollbar() {
    const auto m = scrollMetrics();
    scrollbar_->setMetrics(m);
    scrollbar_->setVisible(panel_scrollbar::isShown(m) && !settings_.v4PanelMinimized());
}

// ---- sections ---------------------------------------------------------------------------------

SectionRow* MainPanelView::row(FeatureSection section) const {
    // Null for a section without a block. The pointer holds only until the blocks are next made
    // anew, so callers shouldn't keep it.
    for (const auto& [s, r] : rows_)
        if (s == section) return r;
    return nullptr;
}

QWidget* MainPanelView::sectionContentWidget(FeatureSection section) const {
    for (const auto& [s, w] : contents_)
        if (s == section) return w;
    return nullptr;
}

// Writes the setting and nothing more; the open or folded card appears with the rebuild that
// follows.
void MainPanelView::setExpanded(FeatureSection section, bool expanded) { sl::setExpanded(settings_, section, expanded); }

void MainPanelView::toggleSection(FeatureSection section) {
    // A tap on a detached section's row brings it back and opens it, whatever its expanded setting
    // was; otherwise a tap flips that setting.
    if (detachCoordinator_.isDetached(section)) {
        detachCoordinator_.reDock(section);
        setExpanded(section, true);
        return;
    }
    setExpanded(section, sl::expandedSections(settings_).count(section) == 0);
}

void MainPanelView::detachSection(FeatureSection section) {
    // Keeps a section to one window at a time.
    if (detachCoordinator_.isDetached(section)) return;
    std::weak_ptr<bool> alive = alive_;
    auto* container = new DetachedSectionContainer(
        section,
        [this, alive, section] {
            if (alive.expired()) return;
            detachCoordinator_.reDock(section);
            setExpanded(section, true);
        },
        [this, alive, section] {
            if (!alive.expired()) detachCoordinator_.fitWindowToContent(section, true);
        },
        sectionContent(section, true), settings_);
    // The hosting view installs its one click monitor itself and removes it when it goes.
    auto hosting = std::make_shared<PanelHostingView>(container);
    // The window starts at the height of the whole content; later changes go through the
    // container's height callback to fitWindowToContent.
    hosting->setFrame({0, 0, 240, double(container->sizeHint().height())});
    detachCoordinator_.detach(section, hosting);
    // Folds the section in the panel while its window is open. The pin button, closing the window
    // and a tap on the row each open it again.
    setExpanded(section, false);
}

void MainPanelView::setSectionVisible(FeatureSection section, bool visible) {
    // A section being hidden gives up its window first, so none is left without a section in the
    // panel. Saving is left to the caller, as visibilityToggle does.
    if (!visible && detachCoordinator_.isDetached(section)) detachCoordinator_.reDock(section);
    sl::setSectionVisibleValue(settings_, section, visible);
}

// Made anew for each use, because the first item and the check marks show the state at this
// moment.
std::unique_ptr<Menu> MainPanelView::sectionContextMenu(FeatureSection section) {
    auto menu = std::make_unique<Menu>();
    if (detachCoordinator_.isDetached(section))
        menu->addItem("Re-Dock", [this, section](MenuItem&) { detachCoordinator_.reDock(section); });
    else
        menu->addItem("Detach", [this, section](MenuItem&) { detachSection(section); });
    menu->addSeparator();
    for (auto s : allFeatureSections) menu->addItem(visibilityToggle(s));
    return menu;
}

std::shared_ptr<MenuItem> MainPanelView::visibilityToggle(FeatureSection section) {
    const bool visible = sl::isSectionVisible(settings_, section);
    // The handler sets the opposite of what was visible when the item was made, not when it is
    // clicked. It changes the value before saving, so the save includes it.
    auto item = std::make_shared<MenuItem>(std::string(title(section)), [this, section, visible](MenuItem&) {
        setSectionVisible(section, !visible);
        settings_.saveSectionVisibility();
    });
    item->setState(visible ? ControlState::on : ControlState::off);
    return item;
}

// The menu lives only until this statement ends.
void MainPanelView::showSectionContextMenu(FeatureSection section) { sectionContextMenu(section)->popUpAtMouse(); }

// ---- header actions ---------------------------------------------------------------------------

V4PanelWindowController* MainPanelView::panelController() {
    // Stops at the first panel window. The result is null if there is no such window or its
    // controller is of another type, and the header actions below then do nothing.
    for (Window* w : Window::windows())
        if (dynamic_cast<V4PanelWindow*>(w)) return dynamic_cast<V4PanelWindowController*>(w->windowController());
    return nullptr;
}

void MainPanelView::pin() {
    if (auto* c = panelController()) c->setPanelState(dockSideOrRight(c->lastDockSide()));
}

void MainPanelView::undock() {
    if (auto* c = panelController()) c->setPanelState(PanelState::floating);
}

void MainPanelView::hideToggle() {
    // The target depends on both the present state and the side last docked at, so the same button
    // can hide the panel and bring it back.
    if (auto* c = panelController()) c->setPanelState(hideToggleTarget(c->panelState(), c->lastDockSide()));
}

}  // namespace nw
