#pragma once
// The panel's small controls as Qt widgets: the on/off switch, the slider, a section's row and
// the algorithm tile. Each reads and writes its owner's value through a binding and reports
// through closures; the arithmetic lives in PanelControlRules and the gestures. Tab reaches the
// switch and the slider (a click leaves the keyboard where it was): Space flips the switch, the
// arrows, Page Up and Down, Home and End move the slider, writing the binding as the mouse does.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "panel/controls/AlgorithmToggleGesture.h"
#include "panel/controls/FeatureSection.h"
#include "panel/controls/PanelControlRules.h"
#include "platform/ui/Slider.h"

namespace nw {

template <class T>
struct PanelBinding {
    std::function<T()> get;
    std::function<void(T)> set;
};

class PanelToggle final : public QWidget {
public:
    PanelToggle(PanelBinding<bool> isOn, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 16}; }
    void setBinding(PanelBinding<bool> isOn);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void flip();
    void updateAccessibleValue();
    PanelBinding<bool> isOn_;
};

class PanelSlider final : public QWidget {
public:
    PanelSlider(PanelBinding<double> value, panel_controls::ClosedRange range, bool isActive = true,
                bool showsTicks = true, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {220, int(panel_controls::kSliderHeight)}; }
    // How far a key moves the value (a hundredth and a tenth of the range unless set).
    void setKeySteps(platform::SliderKeySteps steps) { keySteps_ = steps; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void writeAt(double x);
    PanelBinding<double> value_;
    panel_controls::ClosedRange range_;
    platform::SliderKeySteps keySteps_;
    bool isActive_;
    bool showsTicks_;
};

// One clickable line heading a section: icon, title, a detach button while hovered, and the
// expand chevron (or a trailing symbol for a detached section's placeholder).
class SectionRow final : public QWidget {
public:
    struct Config {
        FeatureSection section = FeatureSection::presets;
        bool isExpanded = false;
        std::function<void()> onTap;
        std::function<void()> onDetach;  // empty: no detach button
        std::optional<std::string> trailingSymbol;
        bool isInCard = false;
        std::function<void()> onContextMenu;
    };
    explicit SectionRow(Config config, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 32}; }
    bool isHovered() const { return hovered_; }
    const Config& config() const { return config_; }
    // The detach button's square in widget coordinates (empty while it is not shown).
    QRectF detachButtonRect() const;
    // The clickable line inside the row's margins, 24 pt tall.
    QRectF bodyRect() const;

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    // Points the pointer may travel on the screen between press and release of a click.
    static constexpr double kClickSlop = 3;
    Config config_;
    bool hovered_ = false;
    std::optional<QPointF> pressedAt_;  // global, from the left button's press
};

// The tile of one smoothing slot: the algorithm's icon on an accent or grey tile, the strength bar
// under it and a caption; click, drag and hold through AlgorithmToggleGesture. Without an icon it
// is the dashed "plus" tile that only opens the chooser when held.
class AlgorithmToggleButton final : public QWidget {
public:
    struct Config {
        std::optional<std::string> symbolName;
        std::optional<std::string> assetName;
        std::string label;
        std::string caption;
        std::function<void()> onLongPress;
        PanelBinding<bool> isActive;
        PanelBinding<double> sliderValue;
    };
    explicit AlgorithmToggleButton(Config config, QWidget* parent = nullptr);
    // As wide as the tile: six of them and the separator fit a card, so the row can be centred.
    QSize sizeHint() const override { return {28, 28 + 2 + 2 + 2 + 14}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool isEmptySlot() const { return !config_.symbolName && !config_.assetName; }
    Config config_;
    std::unique_ptr<AlgorithmToggleGesture> gesture_;
    std::unique_ptr<TapAndLongPress> emptyGesture_;
    QPointF pressPoint_;
};

}  // namespace nw
