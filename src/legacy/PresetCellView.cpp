/*
 * Keeps the full title in title_ and derives the label's text from it, whole while the label is
 * editable and shortened otherwise. The label's editable flag is also the editing state, so it has
 * to be switched before showTitle runs. Typed text goes from the label to title_ and, when typing
 * ends, on to the delegate; setTitle goes the other way. The selection is not pushed to the cell:
 * it is looked up in the table while the cell draws.
 */
#include "legacy/PresetCellView.h"

#include "legacy/LegacyColors.h"
#include "legacy/TrackingAreas.h"
#include "platform/ui/Font.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/TableView.h"

namespace nw {

using platform::Font;
using platform::Rect;

namespace {

constexpr double kMarkerSide = 12;
constexpr double kRemoveSide = 14;
constexpr double kInset = 8;
constexpr double kTitleHeight = 20;

}  // namespace

PresetCellView::PresetCellView(const Rect& frame) : View(frame) {
    imageView = std::make_shared<LegacyImageView>(Rect{});
    imageView->image = platform::Image::systemSymbol("checkmark", kMarkerSide);
    titleLabel = std::make_shared<DoubleClickEditableTextField>(Rect{});
    titleLabel->setBezeled(false);
    removeImageView = std::make_shared<LegacyImageView>(Rect{});
    removeImageView->image = platform::Image::systemSymbol("xmark.circle", kRemoveSide);
    addSubview(imageView);
    addSubview(titleLabel);
    addSubview(removeImageView);
    // Comes after the three outlets are made, as layout sets their frames without a null check.
    layout();
    awakeFromNib();
}

void PresetCellView::awakeFromNib() {
    setWantsLayer(true);
    setBackgroundColor(legacyColor(legacy_color::defaultColor));
    titleLabel->setOnTextChange([this](platform::TextField&) { controlTextDidChange(); });
    titleLabel->setOnCommit([this](platform::TextField&, platform::TextField::EndReason) { controlTextDidEndEditing(); });
    titleLabel->setOnCancel([this](platform::TextField&) { controlTextDidCancel(); });
    titleLabel->doubleClickEditableDelegate = this;
    titleLabel->awakeFromNib();
    titleLabel->setTextColor(legacyColor(legacy_color::defaultTextColor));
    titleLabel->setEditable(false);
    titleLabel->setSelectable(false);
    setNeedsDisplay();
    removeImageView->setHidden(true);
    removeImageView->onClick = [this] { didPressRemoveIcon(); };
}

void PresetCellView::layout() {
    const Rect b = bounds();
    const double midY = b.midY();
    imageView->setFrame(Rect{kInset, midY - kMarkerSide / 2, kMarkerSide, kMarkerSide});
    removeImageView->setFrame(Rect{b.maxX() - kInset - kRemoveSide, midY - kRemoveSide / 2, kRemoveSide, kRemoveSide});
    const double titleX = kInset + kMarkerSide + 6;
    // In a row 200 points wide the title starts at 26 and is 148 wide; at 52 points or less the
    // width stays at zero instead of turning negative.
    titleLabel->setFrame(
        Rect{titleX, midY - kTitleHeight / 2, std::max(0.0, b.maxX() - kInset - kRemoveSide - 4 - titleX), kTitleHeight});
    // A new width changes how much of the title fits, so the shortened text is worked out again.
    showTitle();
}

void PresetCellView::setTitle(const std::string& title) {
    title_ = title;
    showTitle();
}

void PresetCellView::showTitle() {
    if (titleLabel->isEditable()) {
        if (titleLabel->stringValue() != title_) titleLabel->setStringValue(title_);
        return;
    }
    // The field's own text margins take a few points of its width.
    const double room = std::max(0.0, titleLabel->frame().size.width - 6);
    // Set apart from the direction of the row: an override in a name never turns the ellipsis.
    const std::string shown =
        platform::isolatedName(QString::fromStdString(platform::truncateTail(title_, titleLabel->font(), room))).toStdString();
    if (titleLabel->stringValue() != shown) titleLabel->setStringValue(shown);
}

void PresetCellView::enableEditing() {
    titleLabel->setEditable(true);
    titleLabel->setSelectable(true);
    // Has to come after setEditable(true), so that the label gets the whole title. The end of
    // typing copies the label into title_, and a shortened text left here would replace the real
    // title.
    showTitle();
    titleLabel->beginEditing();
    titleLabel->selectAll();
    setNeedsDisplay();
}

// Called on its own, as when the controller resets its cells, this keeps the text that
// controlTextDidChange last copied into title_.
void PresetCellView::disableEditing() {
    titleLabel->setEditable(false);
    titleLabel->setSelectable(false);
    showTitle();
    setNeedsDisplay();
}

bool PresetCellView::isSelectedRow() const {
    auto* table = dynamic_cast<platform::TableView*>(superview());
    // A cell outside a table, such as one waiting for reuse without a superview, counts as not
    // selected.
    if (!table) return false;
    for (int row : table->selectedRowIndexes())
        if (table->viewAtRow(row, false) == this) return true;
    return false;
}

void PresetCellView::updateSelectionLook() {
    const bool selected = isSelectedRow();
    // The two flags are equal just when the marker is wrong: hidden on a selected row or visible
    // on another.
    if (imageView->isHidden() == selected) imageView->setHidden(!selected);
    const Font font = selected ? Font::boldSystem(kTitleFontSize) : Font::system(kTitleFontSize);
    const auto color = legacyColor(selected ? legacy_color::defaultTextColor : legacy_color::unselectedTextColor);
    // Only real changes reach the label: this runs while the cell draws.
    if (!(titleLabel->font() == font)) {
        titleLabel->setFont(font);
        // Bold and regular letters differ in width, so the title may have to be cut at another
        // place.
        showTitle();
    }
    if (!(titleLabel->textColor() == color)) titleLabel->setTextColor(color);
}

void PresetCellView::draw(const Rect& dirtyRect) {
    View::draw(dirtyRect);
    updateSelectionLook();
}

void PresetCellView::updateTrackingAreas() {
    View::updateTrackingAreas();
    legacy_tracking::replace(*this, trackingArea_, bounds(), legacy_tracking::kEnteredExitedInKey);
}

void PresetCellView::mouseEntered(platform::UIEvent&) { removeImageView->setHidden(false); }

void PresetCellView::mouseExited(platform::UIEvent&) { removeImageView->setHidden(true); }

void PresetCellView::didPressRemoveIcon() {
    if (delegate) delegate->presetCellDidPressRemove(*this);
}

void PresetCellView::controlTextDidChange() {
    title_ = titleLabel->stringValue();
    titleLabel->setTextColor(legacyColor(legacy_color::defaultTextColor));
}

void PresetCellView::controlTextDidEndEditing() {
    // A commit after editing was switched off (the field losing the focus later) is not a new end.
    if (!titleLabel->isEditable()) return;
    // Read before disableEditing, which puts the shortened title into the label.
    title_ = titleLabel->stringValue();
    disableEditing();
    // Told last, so the delegate finds the new title in place and the cell closed; a further
    // commit set off by its work stops at the check above.
    if (delegate) delegate->presetCellDidEndEditing(*this);
}

// Typing has already overwritten title_ by now, so the old text has to come back from the label. A
// cancel on a closed title does nothing.
void PresetCellView::controlTextDidCancel() {
    if (!titleLabel->isEditable()) return;
    title_ = titleLabel->stringValue();  // the text from before the typing, put back
    disableEditing();
}

}  // namespace nw
