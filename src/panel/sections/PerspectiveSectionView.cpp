/*
 * Shows the perspective tool tiles and, when expanded with perspective on, the chosen tool's
 * editor above the magnet row. The controls write to the settings, and the handlers registered in
 * the constructor respond by saving or by bringing the widgets into step, so a change made
 * elsewhere has the same effect. Switching perspective or its tool runs build() again, which first
 * forgets the old parts through clearParts(). Code outside the build must therefore expect a part
 * pointer to be null and a part list to be empty.
 */
#include "panel/sections/PerspectiveSectionView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/SymbolButton.h"
#include "panel/main/PanelHost.h"
#include "panel/sections/AngleTextField.h"
#include "panel/sections/AngleVisualizationView.h"
#include "panel/sections/CurveCanvasGrid.h"
#include "panel/sections/FourPointAxisEditor.h"
#include "panel/sections/FourPointTiltField.h"
#include "panel/sections/MagnetRow.h"
#include "panel/sections/MiniAnglePreviewView.h"
#include "panel/sections/PointEditorRow.h"
#include "panel/sections/PreciseAngleRules.h"
#include "panel/sections/SectionCard.h"
#include "panel/sections/ToolTile.h"
#include "panel/sections/VanishingPointEditorRules.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsStore.h"

namespace nw {

using P = PerspectiveToolType;
using namespace precise_angles;

namespace {

struct ToolInfo {
    const char* asset;
    const char* toolTip;
};
// Indexed by the value of PerspectiveToolType, so the order must match it: precise angles, then
// one to four points.
constexpr ToolInfo kTools[] = {
    {"NWV4_Perspective", "Precise Angles"}, {"NWV4_Persp1VP", "1-Point"}, {"NWV4_Persp2VP", "2-Point"},
    {"NWV4_Persp3VP", "3-Point"},           {"NWV4_Persp4VP", "4-Point"},
};

constexpr int kPreviewHeight = 70;        // pt
constexpr int kPresetHeight = 20;         // pt
constexpr int kCheckboxWidth = 18;        // pt
constexpr int kLeadingInset = 26;         // pt: the point rows' dot frame and spacing
constexpr int kTrailingInset = 36;        // pt

// A plain button whose whole face is its content (a preset's miniature on a card).
class CardButton final : public QAbstractButton {
public:
    CardButton(QWidget* content, std::function<void()> action) {
        setFocusPolicy(Qt::NoFocus);
        setWindowDragBlocker(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Without this the content would take the clicks, since it covers the whole button.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(content);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }

protected:
    // QAbstractButton leaves paintEvent() pure virtual, so an override is required; it draws
    // nothing because the content is the face.
    void paintEvent(QPaintEvent*) override {}
};

// Content views stacked on one another, each filling the whole.
QWidget* stacked(std::initializer_list<QWidget*> layers) {
    auto* holder = new QWidget;
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    // All layers share one grid cell. A later layer lies above an earlier one, so the order of the
    // list is the order of painting.
    for (auto* layer : layers) grid->addWidget(layer, 0, 0);
    return holder;
}

SymbolButton::Look checkboxLook(bool on) {
    SymbolButton::Look look;
    look.symbol = on ? "checkmark.circle.fill" : "circle";
    look.pointSize = 11;
    look.tint = on ? panelAccent() : platform::Color::secondaryLabelColor();
    // The same frame for both states, so toggling does not shift the field beside the checkbox.
    look.frame = {kCheckboxWidth, 18};
    return look;
}

QWidget* padded(QWidget* content, int leading, int trailing) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(leading, 0, trailing, 0);
    layout->addWidget(content);
    return holder;
}

}  // namespace

std::string PerspectiveSectionView::assetName(P tool) { return kTools[static_cast<int>(tool)].asset; }
std::string PerspectiveSectionView::toolTip(P tool) { return kTools[static_cast<int>(tool)].toolTip; }

PerspectiveSectionView::PerspectiveSectionView(bool isExpanded, SettingsStore& settings, std::vector<P> perspectiveTypes,
                                               QWidget* parent)
    : SectionView(settings, isExpanded, parent), perspectiveTypes_(std::move(perspectiveTypes)) {
    // Whoever changes the perspective settings while the section is shown, they are saved and
    // reach the engine and the overlay. The ray count is chosen in the rulers section.
    auto persist = [&settings] { settings.savePersistedSettings(); };
    onChange(settings.perspectiveEnabledProperty(), persist);
    onChange(settings.perspectiveToolTypeProperty(), persist);
    // The magnet row's controls read the strength through a binding, so a repaint is enough to
    // show a new value. While the row is not shown there is nothing to repaint, but the value is
    // still saved.
    onChange(settings.perspectiveMagnetSliderProperty(), [this, persist] {
        if (magnetRow_)
            for (auto* w : magnetRow_->findChildren<QWidget*>()) w->update();
        persist();
    });
    onChange(settings.perspectiveRayAmountProperty(), persist);
    onChange(settings.perspectiveFourPointBentRaysProperty(), [this] { bentRaysChanged(); });
    onChange(settings.perspectivePreciseAnglesDataProperty(), [this] { refreshAngles(); });
    // Comes last because build() is virtual and reads perspectiveTypes_, which is not yet set
    // while the base class is being constructed.
    rebuild();
}

// ---- actions -----------------------------------------------------------------------------------

void PerspectiveSectionView::selectTool(P tool) {
    auto& s = settings();
    // Both conditions matter: with perspective off, a click on the tool that is still stored falls
    // through and switches perspective on again. Switching off leaves the tool type as it was.
    if (s.perspectiveEnabled() && s.perspectiveToolType() == tool) {
        s.setPerspectiveEnabled(false);
        return;
    }
    // One guide at a time: a perspective tool switches the rulers off (grid snapping stays).
    s.setRulersEnabled(false);
    s.setPerspectiveEnabled(true);
    s.setPerspectiveToolType(tool);
}

AngleList PerspectiveSectionView::currentAngles() const {
    return precise_angles::currentAngles(settings().perspectivePreciseAnglesDataProperty().peek());
}

void PerspectiveSectionView::togglePreciseAngle(int index) {
    auto next = anglesAfterToggle(index, currentAngles());
    // No list means the toggle has no result for this slot; nothing is written or saved then.
    if (!next) return;
    settings().setPerspectivePreciseAnglesData(std::move(*next));
    settings().savePersistedSettings();
}

void PerspectiveSectionView::applyPreciseAnglePreset(int preset) {
    AngleList angles = presetAngles(preset);
    // Cleared before the focus goes, so the field's own loss-of-focus report finds the index
    // already empty and does nothing more.
    setEditingAngleIndex(std::nullopt);
    // A field being typed in commits its text first; the preset then replaces what it wrote.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // The queued block holds the store and not the section, so it can still run after the section
    // has been destroyed. The store itself must live until then.
    SettingsStore* store = &settings();
    platform::MainQueue::async([store, angles = std::move(angles)] {
        store->setPerspectivePreciseAnglesData(angles);
        store->savePersistedSettings();
    });
}

// The preview fetches the index through a function given to it at build time, so it only needs a
// repaint.
void PerspectiveSectionView::setEditingAngleIndex(std::optional<int> index) {
    editingAngleIndex_ = index;
    if (anglePreview_) anglePreview_->update();
}

// Updates widgets and does not save; that is left to the code that wrote the angles. With no angle
// editor on show both loops run over empty lists.
void PerspectiveSectionView::refreshAngles() {
    const AngleList angles = currentAngles();
    // The list has at least six entries and there are at most six checkboxes, so slot() is asked
    // only for positions that exist.
    for (std::size_t i = 0; i < angleCheckboxes_.size(); ++i)
        angleCheckboxes_[i]->setLook(checkboxLook(isOn(*slot(angles, int(i)))));
    for (auto* field : angleFields_) field->refresh();
    if (anglePreview_) anglePreview_->update();
}

void PerspectiveSectionView::bentRaysChanged() {
    if (!bentRaysBox_) return;  // only while the checkbox is shown
    auto& s = settings();
    const bool bent = s.perspectiveFourPointBentRaysProperty().peek();
    {
        // Without the blocker setChecked() would emit toggled, and the box would write the setting
        // again from within the handler of its own change.
        const QSignalBlocker quiet(bentRaysBox_);
        bentRaysBox_->setChecked(bent);
    }
    // Written at once, before the full save, and handed to the overlay's four-point tool.
    s.defaults().setBool("perspectiveFourPointBentRays", bent);
    // There may be no overlay, or no guide tools on it; the setting is still saved below.
    if (OverlayView* overlay = vanishing_editor::hostedOverlayView())
        if (auto* tools = GuideTools::of(*overlay)) tools->vanishingPoints.fourPointBentRaysEnabled = bent;
    s.savePersistedSettings();
}

// ---- parts ---------------------------------------------------------------------------------------

QAbstractButton* PerspectiveSectionView::presetButton(int preset) const {
    return preset >= 0 && std::size_t(preset) < presetButtons_.size() ? presetButtons_[std::size_t(preset)] : nullptr;
}

SymbolButton* PerspectiveSectionView::angleCheckbox(int index) const {
    return index >= 0 && std::size_t(index) < angleCheckboxes_.size() ? angleCheckboxes_[std::size_t(index)] : nullptr;
}

AngleTextField* PerspectiveSectionView::angleField(int index) const {
    return index >= 0 && std::size_t(index) < angleFields_.size() ? angleFields_[std::size_t(index)] : nullptr;
}

// Handlers such as bentRaysChanged() test these pointers to learn whether a part is on show, so
// one left out here would go on naming a widget of the previous build. A new part member has to be
// reset here too.
void PerspectiveSectionView::clearParts() {
    tiles_.clear();
    tileRow_ = details_ = magnetRow_ = nullptr;
    anglePreview_ = nullptr;
    presetButtons_.clear();
    angleCheckboxes_.clear();
    angleFields_.clear();
    pointRows_.clear();
    axisEditor_ = nullptr;
    tiltField_ = nullptr;
    bentRaysBox_ = nullptr;
}

// ---- build ---------------------------------------------------------------------------------------

void PerspectiveSectionView::build(QVBoxLayout& column) {
    auto& s = settings();
    // The only settings whose change builds the section anew; the others update it in place.
    const bool enabled = s.perspectiveEnabled();
    // These two use the plain getters, while the editors below read with peek(). Were the angles
    // read the first way, each new angle would rebuild the section and take the focus from the
    // field being typed in.
    const auto current = s.perspectiveToolType();
    clearParts();
    // Collapsed and off shows nothing. Collapsed and on, or expanded and off, shows the tiles
    // alone; expanded and on adds the details.
    if (!isExpanded() && !enabled) return;

    const bool showsDetails = isExpanded() && enabled;
    tileRow_ = new QWidget;
    setWindowDragBlocker(tileRow_);
    auto* row = new QHBoxLayout(tileRow_);
    row->setSpacing(0);
    // The right margin comes to 8 + 36 = 44 pt. The bottom margin is dropped when the details
    // follow.
    row->setContentsMargins(8, 8, 8 + kTrailingInset, showsDetails ? 0 : 8);
    for (std::size_t i = 0; i < perspectiveTypes_.size(); ++i) {
        const auto tool = perspectiveTypes_[i];
        // Expanding gaps between the tiles, none before the first, share out the spare width and
        // spread the tiles over the row.
        if (i > 0) row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        ToolTile::Config c;
        c.asset = assetName(tool);
        c.toolTip = toolTip(tool);
        // The stored tool alone does not make a tile active: with perspective off no tile is.
        c.isActive = enabled && current == tool;
        c.onTap = [this, tool] { selectTool(tool); };
        row->addWidget(tiles_.add(tool, std::move(c)), 0, Qt::AlignVCenter);
    }
    column.addWidget(tileRow_);
    if (!showsDetails) return;

    details_ = new QWidget;
    auto* stack = new QVBoxLayout(details_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(padded(buildToolEditor(current), 8, 8));
    // The setter just writes the value; the constructor's handler for this property then repaints
    // the row and saves.
    magnetRow_ = magnet::row({[this] { return settings().perspectiveMagnetSliderProperty().peek(); },
                              [this](double v) { settings().setPerspectiveMagnetSlider(v); }},
                             enabled);
    stack->addWidget(magnetRow_);
    column.addWidget(details_);
}

QWidget* PerspectiveSectionView::buildToolEditor(P tool) {
    switch (tool) {
    case P::PreciseAngles: return buildPreciseAngles();
    case P::OnePoint: return buildPointRows(tool, 1);
    case P::TwoPoint: return buildPointRows(tool, 2);
    case P::ThreePoint: return buildPointRows(tool, 3);
    case P::FourPoint: return buildFourPoint();
    }
    // A value outside the enumeration gets an empty widget, so the caller has something to put in
    // its layout.
    return new QWidget;
}

QWidget* PerspectiveSectionView::buildPreciseAngles() {
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    // The preview gets functions rather than values, so update() is all it takes to show a changed
    // list or another highlighted slot.
    anglePreview_ = new AngleVisualizationView([this] { return currentAngles(); }, [this] { return editingAngleIndex_; });
    auto* preview = new SectionCard(stacked({new CurveCanvasGrid(11, 5), anglePreview_}));
    preview->setFixedHeight(kPreviewHeight);
    stack->addWidget(preview);

    auto* presets = new QWidget;
    auto* presetRow = new QHBoxLayout(presets);
    presetRow->setContentsMargins(0, 0, 0, 6);
    presetRow->setSpacing(8);
    for (int p = 0; p < kPresetCount; ++p) {
        auto* card = new SectionCard(new MiniAnglePreviewView(preset(p)));
        card->setFixedHeight(kPresetHeight);
        auto* button = new CardButton(card, [this, p] { applyPreciseAnglePreset(p); });
        // Presets count from 0 in the code and from 1 for the user: preset 0 reads "Preset 1".
        button->setToolTip(QString("Preset %1").arg(p + 1));
        // An explicit minimum overrides the one the content asks for, so the buttons, all with
        // stretch 1, can shrink with the panel.
        button->setMinimumWidth(1);
        presetButtons_.push_back(button);
        presetRow->addWidget(button, 1);
    }
    stack->addWidget(presets);

    const AngleList angles = currentAngles();
    for (int r = 0; r < 2; ++r) {
        auto* slots = new QHBoxLayout;
        slots->setSpacing(10);
        // Two rows of three: r = 0 gives slots 0 to 2, r = 1 gives slots 3 to 5. The parts are
        // appended in this order, which makes a position in angleCheckboxes_ or angleFields_ the
        // slot's index.
        for (int i = 3 * r; i < 3 * r + 3; ++i) {
            auto* slotRow = new QHBoxLayout;
            slotRow->setSpacing(4);
            auto* checkbox = new SymbolButton(checkboxLook(isOn(*slot(angles, i))), [this, i] { togglePreciseAngle(i); });
            setWindowDragBlocker(checkbox);
            AngleTextField::Config c;
            c.index = i;
            c.angles = [this] { return currentAngles(); };
            c.onCommit = [this](AngleList list) {
                settings().setPerspectivePreciseAnglesData(std::move(list));
                settings().savePersistedSettings();
            };
            // Scrubbing sets the list as it goes and leaves out the save that a commit makes.
            c.onScrub = [this](AngleList list) { settings().setPerspectivePreciseAnglesData(std::move(list)); };
            // A field gives up the highlight only while it still owns it. If slot 4 has already
            // claimed it, a late report from slot 1 leaves it with slot 4.
            c.onFocusChange = [this, i](bool focused) {
                if (focused) setEditingAngleIndex(i);
                else if (editingAngleIndex_ == i) setEditingAngleIndex(std::nullopt);
            };
            auto* field = new AngleTextField(std::move(c));
            field->setMinimumWidth(1);
            angleCheckboxes_.push_back(checkbox);
            angleFields_.push_back(field);
            slotRow->addWidget(checkbox);
            slotRow->addWidget(field, 1);
            slots->addLayout(slotRow, 1);
        }
        stack->addLayout(slots);
    }
    return block;
}

QWidget* PerspectiveSectionView::buildPointRows(P tool, int count) {
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    for (int i = 0; i < count; ++i) {
        // Holds the tool and the point's index but not the section. The host's callback is looked
        // up at each edit, and while none is set the edit goes no further.
        auto onEdit = [tool, i](platform::Point position, bool live) {
            if (const auto& call = PanelHost::shared().setPerspectivePointPosition) call(tool, i, position, live);
        };
        auto* row = new PointEditorRow(i, tool, settings().perspectiveEnabledProperty().peek(), std::move(onEdit),
                                       settings().defaults());
        pointRows_.push_back(row);
        stack->addWidget(row);
    }
    return block;
}

QWidget* PerspectiveSectionView::buildFourPoint() {
    auto& s = settings();
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // Four-point perspective has a single point row, so pointRows_ gets one entry; the axis editor
    // and the tilt field below take the place of further rows.
    stack->addWidget(buildPointRows(P::FourPoint, 1));

    axisEditor_ = new FourPointAxisEditor(s.perspectiveEnabledProperty().peek(), s.defaults());
    // The same insets as the tilt row's margins, so the two line up.
    stack->addWidget(padded(axisEditor_, kLeadingInset, kTrailingInset));

    auto* tiltRow = new QWidget;
    auto* tilt = new QHBoxLayout(tiltRow);
    tilt->setContentsMargins(kLeadingInset, 0, kTrailingInset, 0);
    tilt->setSpacing(10);
    tiltField_ = new FourPointTiltField(0.0, 200, s.defaults());
    tilt->addWidget(tiltField_, 1);
    bentRaysBox_ = new QCheckBox("Bent Rays");
    bentRaysBox_->setFont(panelBodyFont());
    bentRaysBox_->setFocusPolicy(Qt::NoFocus);
    setTokenStyleSheet(bentRaysBox_, [] { return "QCheckBox { " + tokenColorCss(panelPrimaryText()) + "; }"; });
    // Set before toggled is connected, so showing the stored value does not write it back.
    bentRaysBox_->setChecked(s.perspectiveFourPointBentRaysProperty().peek());
    setWindowDragBlocker(bentRaysBox_);
    // The box is the connection's context, so the connection ends with it. The slot only writes
    // the setting; bentRaysChanged() then passes the value to the overlay and saves it.
    QObject::connect(bentRaysBox_, &QCheckBox::toggled, bentRaysBox_,
                     [this](bool on) { settings().setPerspectiveFourPointBentRays(on); });
    tilt->addWidget(bentRaysBox_, 1);
    stack->addWidget(tiltRow);
    return block;
}

}  // namespace nw
