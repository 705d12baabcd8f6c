/*
 * Builds mouse and key events, answers questions about the current pointer, buttons and modifiers,
 * passes events through registered monitors, and translates Qt's modifiers and keys into the
 * platform's. Two function-local statics hold the shared state: the simulated input values and the
 * list of monitors. Each state query returns its simulated value when one is set and asks Qt
 * otherwise. Nothing here takes a lock, so calls that use this state belong on one thread.
 */
#include "platform/ui/UIEvent.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <map>

#include "platform/Clock.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Screen.h"

namespace nw::platform {

namespace {
// Simulated input, each part set on its own. An empty optional means "ask Qt", which differs from
// a set zero: buttons of 0 simulate that none is pressed.
struct MouseState {
  std::optional<Point> location;
  std::optional<std::uint32_t> buttons;
  std::optional<ModifierFlags> flags;
};
// Built on first use, so it is ready even for a call made while other globals are being
// constructed.
MouseState& mouseState() {
  static MouseState s;
  return s;
}

struct Monitor {
  std::uint64_t mask;
  LocalEventMonitor::Handler handler;
};
// The map is ordered by token and tokens count up from 1, so monitors run in the order they were
// added, and the token of a removed monitor is not given to a later one.
struct Monitors {
  std::map<int, Monitor> list;
  int next = 1;
};
Monitors& monitors() {
  static Monitors m;
  return m;
}
}  // namespace

UIEvent UIEvent::mouse(UIEventType type, Point location, ModifierFlags flags, int clickCount) {
  UIEvent e;
  e.type = type;
  e.locationInWindow = location;
  e.modifierFlags = flags;
  e.clickCount = clickCount;
  e.timestamp = Clock::current().uptime();
  // Derived from the type alone: 1 for the three right-button types, 0 for the rest.
  e.buttonNumber = (type == UIEventType::rightMouseDown || type == UIEventType::rightMouseUp ||
                    type == UIEventType::rightMouseDragged)
                       ? 1
                       : 0;
  return e;
}

UIEvent UIEvent::key(UIEventType type, std::uint16_t keyCode, std::string characters, ModifierFlags flags) {
  UIEvent e;
  e.type = type;
  e.keyCode = keyCode;
  // Copied before the next line moves the string away; the other order would leave this field
  // without the text.
  e.charactersIgnoringModifiers = characters;
  e.characters = std::move(characters);
  e.modifierFlags = flags;
  e.timestamp = Clock::current().uptime();
  return e;
}

bool UIEvent::isMouse() const {
  switch (type) {
    case UIEventType::keyDown:
    case UIEventType::keyUp:
    case UIEventType::flagsChanged:
      return false;
    // Whatever is not one of the three keyboard types counts as a mouse event, so a new keyboard
    // type has to be listed above.
    default:
      return true;
  }
}

Point UIEvent::mouseLocation() {
  // A simulated position is returned as given, without the edge correction below.
  if (auto p = mouseState().location) return *p;
  Point at = qtbridge::screenFromQtGlobal(QPointF(QCursor::pos()));
  // Qt gives the pointer in whole points, rounded: above a scale of 1 a screen's last column or
  // row of pixels can round onto its right or bottom edge, which belongs to no screen (the
  // mouse-in-rectangle rule). Such a position goes back into its screen, half a pixel in.
  const auto& screens = Screen::screenList();
  // With y pointing up, the left and top edges belong to a screen, the right and bottom ones do
  // not: in a frame from (0, 0) to (1000, 800), (0, 800) is on and (1000, 400) is off.
  const auto on = [](Point p, const Rect& f) {
    return p.x >= f.minX() && p.x < f.maxX() && p.y > f.minY() && p.y <= f.maxY();
  };
  // Checked across all screens before any correction: a point on the edge shared by two screens
  // belongs to the neighbour and must not be pulled back.
  if (std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return on(at, s->frame()); })) return at;
  for (const auto& screen : screens) {
    const Rect f = screen->frame();
    // One device pixel in points, at most 1 whatever scale is reported. At scale 2 it is 0.5, so a
    // pointer at x 1440 on a screen ending at 1440 moves to 1439.75.
    const double pixel = 1.0 / std::max(1.0, screen->backingScaleFactor());
    // Starts again from the raw point for each screen. The axes are corrected separately, so a
    // pointer on the bottom right corner gets both corrections.
    Point in = at;
    if (in.x >= f.maxX() && in.x <= f.maxX() + 0.5) in.x = f.maxX() - pixel / 2;
    if (in.y <= f.minY() && in.y >= f.minY() - 0.5) in.y = f.minY() + pixel / 2;
    // Being near one edge is not enough, as the other axis may lie far outside this screen; the
    // corrected point has to pass the full test.
    if (on(in, f)) return in;
  }
  // No screen is within half a point, or there are none: the raw position is returned.
  return at;
}

std::uint32_t UIEvent::pressedMouseButtons() {
  if (auto b = mouseState().buttons) return *b;
  // Without an application object there is no Qt state to ask, so no button is reported.
  if (!qGuiApp) return 0;
  // Buttons beyond these three, such as back and forward, are dropped.
  Qt::MouseButtons qb = QGuiApplication::mouseButtons();
  std::uint32_t out = 0;
  if (qb & Qt::LeftButton) out |= MouseButtonMask::left;
  if (qb & Qt::RightButton) out |= MouseButtonMask::right;
  if (qb & Qt::MiddleButton) out |= MouseButtonMask::other;
  return out;
}

ModifierFlags UIEvent::currentModifierFlags() {
  if (auto f = mouseState().flags) return *f;
  if (!qGuiApp) return 0;
  // The keypad bit describes a key event, not the state of the keyboard.
  return modifierFlagsForQtModifiers(QGuiApplication::queryKeyboardModifiers().toInt()) & ~ModifierFlag::numericPad;
}

// These three values stay in force until replaced; passing nullopt hands the query back to Qt.
void UIEvent::simulateMouseLocation(std::optional<Point> p) { mouseState().location = p; }
void UIEvent::simulatePressedMouseButtons(std::optional<std::uint32_t> b) { mouseState().buttons = b; }
void UIEvent::simulateModifierFlags(std::optional<ModifierFlags> f) { mouseState().flags = f; }

int LocalEventMonitor::add(std::uint64_t eventMask, Handler handler) {
  int token = monitors().next++;
  monitors().list.emplace(token, Monitor{eventMask, std::move(handler)});
  return token;
}

// A token that is unknown or already removed has no effect.
void LocalEventMonitor::remove(int token) { monitors().list.erase(token); }

std::optional<UIEvent> LocalEventMonitor::run(UIEvent event) {
  auto copy = monitors().list;  // handlers may add or remove monitors
  for (auto& [token, m] : copy) {
    // The copy still holds monitors that an earlier handler removed during this run; they are
    // skipped. One added during the run is not in the copy and first sees the next event.
    if (!monitors().list.count(token)) continue;
    // Tests the event as earlier monitors left it, so a handler that changes the type also changes
    // which later monitors get it.
    if (!(m.mask & eventMaskFor(event.type))) continue;
    auto out = m.handler(event);
    // An empty result swallows the event: later monitors do not see it, and the caller gets
    // nullopt.
    if (!out) return std::nullopt;
    event = *out;
  }
  return event;
}

ModifierFlags modifierFlagsForQtModifiers(int qtModifiers) {
  const Qt::KeyboardModifiers m = Qt::KeyboardModifiers::fromInt(qtModifiers);
  // Builds the mask bit by bit, so Ctrl+Shift gives control | shift; Qt modifiers not tested here
  // are dropped.
  ModifierFlags f = 0;
  if (m & Qt::ShiftModifier) f |= ModifierFlag::shift;
  if (m & Qt::ControlModifier) f |= ModifierFlag::control;
  if (m & Qt::AltModifier) f |= ModifierFlag::option;
  if (m & Qt::MetaModifier) f |= ModifierFlag::command;
  if (m & Qt::KeypadModifier) f |= ModifierFlag::numericPad;
  return f;
}

std::uint16_t virtualKeyCodeForQtKey(int key, int qtModifiers) {
  // The keypad's keys, whether Num Lock makes them digits or moves (Home is 7, Clear is 5 ...).
  static const std::map<int, std::uint16_t> keypad = {
      {Qt::Key_0, 82},        {Qt::Key_1, 83},     {Qt::Key_2, 84},        {Qt::Key_3, 85},
      {Qt::Key_4, 86},        {Qt::Key_5, 87},     {Qt::Key_6, 88},        {Qt::Key_7, 89},
      {Qt::Key_8, 91},        {Qt::Key_9, 92},     {Qt::Key_Period, 65},   {Qt::Key_Comma, 65},
      {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},  {Qt::Key_Slash, 75},    {Qt::Key_Enter, 76},
      {Qt::Key_Minus, 78},    {Qt::Key_Equal, 81}, {Qt::Key_Insert, 82},   {Qt::Key_End, 83},
      {Qt::Key_Down, 84},     {Qt::Key_PageDown, 85}, {Qt::Key_Left, 86},  {Qt::Key_Clear, 87},
      {Qt::Key_Right, 88},    {Qt::Key_Home, 89},  {Qt::Key_Up, 91},       {Qt::Key_PageUp, 92},
      {Qt::Key_Delete, 65},
  };
  // The keypad must be tried first, since Qt uses the same key value for both places: Key_1 is 83
  // with the keypad bit and 18 without, Key_Home 89 and 115. A key the keypad map lacks falls
  // through to the main table.
  if (Qt::KeyboardModifiers::fromInt(qtModifiers) & Qt::KeypadModifier) {
    if (auto it = keypad.find(key); it != keypad.end()) return it->second;
  }
  // Positions on an ANSI keyboard, as the platform numbers them. A shifted symbol is its key's
  // (Ctrl+Shift+1 arrives as "!"), as a US layout places them.
  static const std::map<int, std::uint16_t> table = {
      {Qt::Key_A, 0},        {Qt::Key_S, 1},         {Qt::Key_D, 2},          {Qt::Key_F, 3},
      {Qt::Key_H, 4},        {Qt::Key_G, 5},         {Qt::Key_Z, 6},          {Qt::Key_X, 7},
      {Qt::Key_C, 8},        {Qt::Key_V, 9},         {Qt::Key_B, 11},         {Qt::Key_Q, 12},
      {Qt::Key_W, 13},       {Qt::Key_E, 14},        {Qt::Key_R, 15},         {Qt::Key_Y, 16},
      {Qt::Key_T, 17},       {Qt::Key_1, 18},        {Qt::Key_2, 19},         {Qt::Key_3, 20},
      {Qt::Key_4, 21},       {Qt::Key_6, 22},        {Qt::Key_5, 23},         {Qt::Key_Equal, 24},
      {Qt::Key_9, 25},       {Qt::Key_7, 26},        {Qt::Key_Minus, 27},     {Qt::Key_8, 28},
      {Qt::Key_0, 29},       {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31},     {Qt::Key_U, 32},
      {Qt::Key_BracketLeft, 33}, {Qt::Key_I, 34},    {Qt::Key_P, 35},         {Qt::Key_Return, 36},
      {Qt::Key_Enter, 76},   {Qt::Key_L, 37},        {Qt::Key_J, 38},         {Qt::Key_Apostrophe, 39},
      {Qt::Key_K, 40},       {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43},
      {Qt::Key_Slash, 44},   {Qt::Key_N, 45},        {Qt::Key_M, 46},         {Qt::Key_Period, 47},
      {Qt::Key_Tab, 48},     {Qt::Key_Space, 49},    {Qt::Key_QuoteLeft, 50}, {Qt::Key_Backspace, 51},
      {Qt::Key_Escape, 53},  {Qt::Key_Meta, 55},     {Qt::Key_Shift, 56},     {Qt::Key_CapsLock, 57},
      {Qt::Key_Alt, 58},     {Qt::Key_Control, 59},  {Qt::Key_F5, 96},        {Qt::Key_F6, 97},
      {Qt::Key_F7, 98},      {Qt::Key_F3, 99},       {Qt::Key_F8, 100},       {Qt::Key_F9, 101},
      {Qt::Key_F11, 103},    {Qt::Key_F10, 109},     {Qt::Key_F12, 111},      {Qt::Key_Home, 115},
      {Qt::Key_PageUp, 116}, {Qt::Key_Delete, 117},  {Qt::Key_F4, 118},       {Qt::Key_End, 119},
      {Qt::Key_F2, 120},     {Qt::Key_PageDown, 121}, {Qt::Key_F1, 122},      {Qt::Key_Left, 123},
      {Qt::Key_Right, 124},  {Qt::Key_Down, 125},    {Qt::Key_Up, 126},      {Qt::Key_Insert, 114},
      {Qt::Key_Clear, 71},   {Qt::Key_F13, 105},     {Qt::Key_F14, 107},      {Qt::Key_F15, 113},
      {Qt::Key_F16, 106},    {Qt::Key_F17, 64},      {Qt::Key_F18, 79},       {Qt::Key_F19, 80},
      {Qt::Key_F20, 90},     {Qt::Key_Exclam, 18},   {Qt::Key_At, 19},        {Qt::Key_NumberSign, 20},
      {Qt::Key_Dollar, 21},  {Qt::Key_Percent, 23},  {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26},
      {Qt::Key_Asterisk, 28}, {Qt::Key_ParenLeft, 25}, {Qt::Key_ParenRight, 29}, {Qt::Key_Underscore, 27},
      {Qt::Key_Plus, 24},    {Qt::Key_BraceLeft, 33}, {Qt::Key_BraceRight, 30}, {Qt::Key_Bar, 42},
      {Qt::Key_Colon, 41},   {Qt::Key_QuoteDbl, 39}, {Qt::Key_Less, 43},      {Qt::Key_Greater, 47},
      {Qt::Key_Question, 44}, {Qt::Key_AsciiTilde, 50}, {Qt::Key_Backtab, 48},
  };
  auto it = table.find(key);
  // 0 is a real code, that of A, so a caller must compare with kNoVirtualKeyCode and not test for
  // zero.
  return it == table.end() ? kNoVirtualKeyCode : it->second;
}

}  // namespace nw::platform
