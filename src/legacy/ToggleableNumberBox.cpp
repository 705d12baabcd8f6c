/*
 * Joins an angle text field and an on/off button into one box and corrects the typed text after
 * each change. The field's editing callbacks and the button's press both end at the delegate,
 * which gets the state and the number in separate calls. controlTextDidChange is a chain of early
 * returns: comma to point, empty and half-typed texts, then the checks of number, length and
 * range. Each step relies on the earlier ones having let the text through.
 */
#include "legacy/ToggleableNumberBox.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "legacy/LegacyArtwork.h"
#include "legacy/LegacyColors.h"
#include "legacy/LegacyNumberText.h"

namespace nw {

using platform::Rect;

namespace {

constexpr double kToggleableNumberBoxCornerRadius = 2.5;  // points

// A number the angle may take: NaN is no angle at all.
std::optional<double> readAngle(const std::string& text) {
    auto d = readDecimalNumber(text);
    if (d && std::isnan(*d)) return std::nullopt;
    return d;
}

std::size_t codePointCount(const std::string& text) {
    std::size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so an accented letter
    // stored in two bytes counts once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The text without its last (UTF-8) character.
std::string withoutLastCharacter(std::string text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // The loop has taken the continuation bytes; this removes the lead byte they belonged to, or
    // the single byte of an ASCII character.
    if (!text.empty()) text.pop_back();
    return text;
}

// The text from its second (UTF-8) character on.
std::string fromSecondCharacter(const std::string& text, std::size_t skip) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < skip && i < text.size(); ++k) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(i);
}

}  // namespace

ToggleableNumberBox::ToggleableNumberBox(const Rect& frame) : View(frame) {
    // The height doubles as the side of the square toggle: a 90 by 20 frame gives a field 70 wide
    // and a toggle at x = 70.
    const double h = frame.size.height;
    textField = std::make_shared<ToggleableNumberBoxTextField>(Rect{0, 0, frame.size.width - h, h});
    toggle = std::make_shared<PopOverButton>(Rect{frame.size.width - h, 0, h, h});
    toggle->images = legacyButtonImages("checkmark", platform::Size{h, h});
    addSubview(textField);
    addSubview(toggle);

    setWantsLayer(true);
    setCornerRadius(kToggleableNumberBoxCornerRadius);
    setClipsToBounds(true);
    setBackgroundColor(legacyColor(legacy_color::pressureMapBackground));
    toggle->delegate = this;
    toggle->activationState = MenuButton::ActivationState::Enabled;
    toggle->updateImage();
    textField->setTextColor(legacyColor(legacy_color::defaultTextColor));
    textField->setEditingHandlers([this] { controlTextDidBeginEditing(); }, [this] { controlTextDidChange(); },
                                  [this] { controlTextDidEndEditing(); });
}

void ToggleableNumberBox::reportState(GridRulersAngleState state) {
    if (delegate) delegate->didChangeState(state, *this);
}

void ToggleableNumberBox::reportValue() {
    // What the text now reads as; 0 when it reads as nothing.
    if (delegate) delegate->didChangeValue(readAngle(textField->stringValue()).value_or(0.0), *this);
}

void ToggleableNumberBox::setToggled(bool on) {
    setAlphaValue(on ? 1.0 : kDimmedAlpha);
    textField->setEnabled(on);
    reportState(on ? GridRulersAngleState::Enabled : GridRulersAngleState::Disabled);
}

void ToggleableNumberBox::didPressMenuButton(MenuButton& sender) {
    setToggled(sender.activationState == MenuButton::ActivationState::Enabled);
}

void ToggleableNumberBox::controlTextDidBeginEditing() {
    textField->setTextColor(editingTextBlue());
    reportState(GridRulersAngleState::Editing);
}

void ToggleableNumberBox::controlTextDidEndEditing() {
    textField->setTextColor(legacyColor(legacy_color::defaultTextColor));
    reportState(GridRulersAngleState::Enabled);
}

void ToggleableNumberBox::controlTextDidChange() {
    auto text = [this] { return textField->stringValue(); };
    // A German or Russian keypad types its decimal key as a comma: it is the point.
    if (text().find(',') != std::string::npos) {
        std::string pointed = text();
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        textField->setStringValue(pointed);
    }
    // An empty field means no number, not zero, so it has to be caught before reportValue, which
    // turns unreadable text into 0.
    if (text().empty()) {
        reportState(GridRulersAngleState::None);
        if (delegate) delegate->didChangeValue(std::nullopt, *this);
        return;
    }
    textField->setTextColor(editingTextBlue());
    // Handled before the number check so that the sign stays in place for the digits that follow
    // it.
    if (text() == "-") {
        if (delegate) delegate->didChangeValue(std::nullopt, *this);
        return;
    }
    reportState(GridRulersAngleState::Editing);

    // A leading zero is the start of a fraction.
    const std::size_t length = codePointCount(text());
    if (length == 2) {
        // The fraction is still to come; no value is reported until another character follows.
        if (text() == "0.") return;
        if (text()[0] == '0') {
            // The second character moves behind an inserted point: "05" becomes "0.5".
            textField->setStringValue("0." + fromSecondCharacter(text(), 1));
            reportValue();
            return;
        }
    }
    // The same rule behind a minus sign: "-05" becomes "-0.5". The text "-0" is only two
    // characters long and goes on to the number check.
    if (length == 3) {
        if (text() == "-0.") return;
        if (text().rfind("-0", 0) == 0) {
            textField->setStringValue("-0." + fromSecondCharacter(text(), 2));
            reportValue();
            return;
        }
    }

    auto value = readAngle(text());
    if (!value) {
        // Taking off one character undoes a mistyped key at the end: "12a" goes back to "12",
        // which is then reported.
        textField->setStringValue(withoutLastCharacter(text()));
        reportValue();
        return;
    }
    if (codePointCount(text()) > kMaxCharacters) {
        // A pasted long number loses its last character and is still held to the range below.
        textField->setStringValue(withoutLastCharacter(text()));
        value = readAngle(text());
        if (!value) {
            reportValue();
            return;
        }
    }
    // The comparison is with 360, not 359, so a fraction such as 359.5 stays. 360 becomes "359.",
    // whose point makes a digit appended next a fraction.
    if (*value <= -(kLimit + 1)) textField->setStringValue("-359.");
    else if (*value >= kLimit + 1) textField->setStringValue("359.");
    reportValue();
}

}  // namespace nw
