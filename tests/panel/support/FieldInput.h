#pragma once
// Synthetic keyboard and mouse input on the panel's number fields: typing a text and Return, and
// a sideways drag (a scrub) on the field's drag layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <string>
#include <vector>

#include "panel/controls/PanelNumberField.h"
#include "panel/support/PanelClicks.h"

namespace nw::test {

// Focuses the field's editor, replaces its text by `typed` key by key and presses Return; the
// focus stays unless `leave` (then it leaves, which commits too).
inline void typeInto(PanelNumberField* field, const std::string& typed, bool pressReturn = true, bool leave = true) {
    QLineEdit* edit = field->lineEdit();
    edit->setFocus();
    edit->selectAll();
    if (typed.empty()) {
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(edit, &erase);
    }
    for (char c : typed) {
        QKeyEvent press(QEvent::KeyPress, int(QChar(c).toUpper().unicode()), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &press);
    }
    if (pressReturn) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
    }
    if (leave) edit->clearFocus();
}

// Presses on the field's drag layer, moves the pointer sideways through `xs` (points from the
// press) with the modifiers and releases at the last one.
inline void scrubField(PanelNumberField* field, const std::vector<double>& xs,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF start(field->width() / 2.0, field->height() / 2.0);
    QWidget* layer = field->childAt(start.toPoint());
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer, field->lineEdit());
    const QPointF at = layer->mapFrom(field, start);
    auto send = [layer](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers mods) {
        QMouseEvent e(type, p, layer->mapToGlobal(p), button, buttons, mods);
        QApplication::sendEvent(layer, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    for (double x : xs) send(QEvent::MouseMove, at + QPointF(x, 0), Qt::NoButton, Qt::LeftButton, modifiers);
    send(QEvent::MouseButtonRelease, at + QPointF(xs.empty() ? 0 : xs.back(), 0), Qt::LeftButton, Qt::NoButton,
         modifiers);
}

}  // namespace nw::test
