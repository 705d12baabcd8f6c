/*
 * Swaps a key press of another script for its Latin counterpart before the receiving widget sees
 * it. install hangs one filter on the application; for each press the filter asks latinKey, and on
 * a non-zero answer it sends a copy under that key and swallows the original. Nothing is
 * remembered between presses.
 */
#include "platform/ui/LatinCommandKeys.h"

#include <QApplication>
#include <QChar>
#include <QKeyEvent>
#include <QPointer>

#include <cstdint>

#include "platform/input/KeyCodes.h"

namespace nw::platform {

int LatinCommandKeys::latinKey(int qtKey, int qtModifiers, unsigned x11Keycode) {
    if (!(Qt::KeyboardModifiers::fromInt(qtModifiers) & (Qt::ControlModifier | Qt::MetaModifier))) return 0;
    // Qt names a character key by its upper-case character; keys that type none lie beyond Unicode.
    const auto character = static_cast<char32_t>(qtKey);
    // The range test must come before the character look-ups: Escape, for one, is 0x01000000,
    // above the last code point 0x10FFFF.
    if (qtKey < 0x80 || character > QChar::LastValidCodePoint || !QChar::isLetter(character) ||
        QChar::script(character) == QChar::Script_Latin)
        return 0;
    std::uint16_t place = 0;
    if (!keyCodeForX11Keycode(x11Keycode, place)) return 0;
    const std::uint32_t us = x11KeySym(place);  // the US symbol, lower case
    if (us <= 0x20 || us >= 0x7f) return 0;
    // Qt's letter keys carry upper-case codes: 'c' (0x63) becomes 0x43, while a digit or sign
    // keeps its code.
    return us >= 'a' && us <= 'z' ? static_cast<int>(us - 'a' + 'A') : static_cast<int>(us);
}

namespace {

class LatinCommandKeyFilter final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int latin = LatinCommandKeys::latinKey(key->key(), key->modifiers().toInt(), key->nativeScanCode());
        if (latin == 0) return false;
        // Sent on as Qt sends a key press of its own making: its shortcuts are tried first.
        QKeyEvent renamed(QEvent::KeyPress, latin, key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                          key->nativeModifiers(), key->text(), key->isAutoRepeat(), static_cast<quint16>(key->count()));
        renamed.setTimestamp(key->timestamp());
        // The copy meets this filter again, but its key is below 0x80, so latinKey answers 0 and
        // it passes through.
        QCoreApplication::sendEvent(watched, &renamed);
        key->setAccepted(renamed.isAccepted());
        return true;
    }
};

}  // namespace

void LatinCommandKeys::install() {
    static QPointer<LatinCommandKeyFilter> filter;
    if (filter || !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    filter = new LatinCommandKeyFilter;
    // The application owns the filter; the QPointer turns null with it, so a later application can
    // install anew.
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace nw::platform
