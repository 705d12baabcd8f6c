#pragma once
// Synthetic mouse clicks on Qt widgets of the panel (the views Qt delivers input to directly).
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace nw::test {

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void click(QWidget* w, QPointF at) {
    sendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

inline void click(QWidget* w) { click(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }

}  // namespace nw::test
