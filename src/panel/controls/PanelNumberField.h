#pragma once
// The panel's number fields: a small text field that filters what is typed, hands the typed text
// to its owner on Return or when the focus leaves after typing (Escape takes the typing back and
// ends the editing, the keyboard going back to the program in front), and
// turns a sideways drag (a scrub) into whole numbers; and IntDragField, the integer field built on it.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "panel/controls/PanelControlRules.h"
#include "panel/controls/PanelControls.h"
#include "panel/controls/PanelGlyphs.h"
#include "platform/ui/Color.h"

class QLineEdit;

namespace nw {

class PanelNumberField final : public QWidget {
public:
    struct Config {
        std::string modelText;
        std::function<std::optional<double>()> scrubBase;  // none: the field cannot be scrubbed
        panel_controls::ClosedRange scrubRange;
        bool allowsDecimal = false;
        bool allowsNegative = false;
        std::function<std::string(const std::string&)> onCommit;
        std::function<void(double)> onScrub;
        std::function<void()> onScrubEnded;
        std::function<void(bool)> onFocusChange;
        std::optional<std::string> prefix;
        std::optional<BoxGlyph::Marks> prefixIcon;
    };
    explicit PanelNumberField(Config config, QWidget* parent = nullptr);
    ~PanelNumberField() override;

    // The owner's value changed: shown unless the user is typing.
    void setModelText(const std::string& text);
    // Taken by the next scrub; one in progress keeps the range it started with.
    void setScrubRange(panel_controls::ClosedRange range) { config_.scrubRange = range; }
    // Whether the minus sign may be typed from now on (the text already typed stays as it is).
    void setAllowsNegative(bool allows) { config_.allowsNegative = allows; }
    std::string text() const;
    QLineEdit* lineEdit() const { return edit_; }
    bool isScrubbing() const { return scrub_ != nullptr; }
    bool hasScrubLayer() const;

    // The scrub layer's gesture, in points from the press (tests drive it directly too).
    void scrubPressed();
    void scrubMoved(double translationX, double translationY, platform::ModifierFlags flags);
    void scrubReleased(double translationX, double translationY);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();
    void setEditColor(const platform::Color& color);
    void updateLayer();
    Config config_;
    QLineEdit* edit_;
    QWidget* layer_;
    std::unique_ptr<panel_controls::Scrub> scrub_;
    bool pressed_ = false;
    bool edited_ = false;  // typed into since the focus came or the last commit
    QPointF pressAt_;
};

class IntDragField final : public QWidget {
public:
    struct Config {
        PanelBinding<std::int64_t> value;
        panel_controls::IntRange range;
        std::optional<std::string> prefix;
        std::optional<BoxGlyph::Marks> prefixIcon;
        std::function<std::string(std::int64_t)> displayText;  // empty: plain decimal
        std::function<void(std::int64_t value, bool live)> onValueChanged;
    };
    explicit IntDragField(Config config, QWidget* parent = nullptr);
    PanelNumberField* field() const { return field_; }
    // Call after the owner's value changed elsewhere.
    void refresh();
    // For ranges that follow other values (a padding bounded by the frame); shows the value again.
    void setRange(panel_controls::IntRange range);
    panel_controls::IntRange range() const { return config_.range; }

private:
    std::string display(std::int64_t v) const;
    Config config_;
    PanelNumberField* field_;
};

}  // namespace nw
