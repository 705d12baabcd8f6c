#pragma once
// A plain (bezel-less) button showing a system symbol, optionally with a text and a rounded or
// capsule background; never takes the keyboard focus.
#include <QAbstractButton>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace nw {

class SymbolButton final : public QAbstractButton {
public:
    struct Look {
        std::string symbol;
        double pointSize = 9;
        platform::Color tint;        // colours are resolved where the button is drawn
        QSize frame{14, 14};
        std::optional<platform::Color> fill;  // background of the whole frame
        double cornerRadius = 0;     // of the background; half the height for a capsule
        QString text;                // drawn right of the symbol
        QFont font;
        QMargins padding;            // around symbol and text (a lone symbol is centred within)
        double degrees = 0;
        platform::FontWeight weight = platform::FontWeight::medium;  // of the symbol
    };
    SymbolButton(Look look, std::function<void()> action, QWidget* parent = nullptr);
    void setLook(Look look);
    const Look& look() const { return look_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
};

}  // namespace nw
