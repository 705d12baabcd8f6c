#pragma once
// One row of the presets popover's list: the preset's title, a marker on the selected row and a
// remove icon shown while the pointer is over the row.
//
// The title reads as a label; a double click on it opens it for typing, and when typing ends
// (Return, Tab or the field losing the focus) the cell tells its delegate, which stores the title.
// Escape puts the title back and ends typing without telling anyone. The selected row's title is
// bold in the default text colour, every other title regular in the unselected colour; a title
// too long for the row ends with an ellipsis while it is not being edited. Main thread only.
#include <memory>
#include <string>

#include "legacy/DoubleClickEditableTextField.h"
#include "legacy/LegacyImageView.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"

namespace nw {

class PresetCellView;

class PresetCellViewDelegate {
public:
    virtual ~PresetCellViewDelegate() = default;
    // Typing in the cell's title ended (also with an unchanged or empty title).
    virtual void presetCellDidEndEditing(PresetCellView& cell) = 0;
    virtual void presetCellDidPressRemove(PresetCellView& cell) = 0;
};

class PresetCellView final : public platform::View, public DoubleClickEditableTextFieldDelegate {
public:
    static constexpr const char* kIdentifier = "presetCell";
    static constexpr double kTitleFontSize = 14;

    // Makes the outlets and wakes them up.
    explicit PresetCellView(const platform::Rect& frame);

    // ---- outlets ----
    std::shared_ptr<DoubleClickEditableTextField> titleLabel;
    std::shared_ptr<LegacyImageView> removeImageView;
    // The selection marker, shown on the selected row only.
    std::shared_ptr<LegacyImageView> imageView;

    PresetCellViewDelegate* delegate = nullptr;  // the presets controller; outlives its cells

    void awakeFromNib();

    // The whole title (the label may show it shortened).
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    // The title is open for typing.
    bool isEditingTitle() const { return titleLabel->isEditable(); }
    // Opens the title for typing with all of its text selected.
    void enableEditing() override;
    // Closes it again (without telling the delegate).
    void disableEditing() override;

    // Whether the table row that holds the cell is selected.
    bool isSelectedRow() const;
    // Brings the title's weight and colour and the marker up to the row's selection.
    void updateSelectionLook();

    void draw(const platform::Rect& dirtyRect) override;
    void layout() override;
    void updateTrackingAreas() override;
    void mouseEntered(platform::UIEvent& event) override;
    void mouseExited(platform::UIEvent& event) override;
    void didPressRemoveIcon();
    const std::shared_ptr<platform::TrackingArea>& trackingArea() const { return trackingArea_; }

private:
    void controlTextDidChange();
    void controlTextDidEndEditing();
    void controlTextDidCancel();
    // The label shows the whole title while editable, else the title shortened to its width.
    void showTitle();

    std::string title_;
    std::shared_ptr<platform::TrackingArea> trackingArea_;
};

}  // namespace nw
