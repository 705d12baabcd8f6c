#pragma once
// What the cases read off the screen about the program's looks: the light or dark preference of the
// case's desktop, given by a stand-in settings portal, and the places of text and glyphs the
// program notes while it paints (NW_INK_MARKS_DIR), read on a screenshot.
#include <QImage>
#include <QRect>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/support/ChildProcess.h"
#include "e2e/support/DesktopSession.h"
#include "support/ContrastCheck.h"

namespace nw::e2e {

// The desktop's light or dark preference, from a stand-in settings portal on the case's bus.
class DesktopScheme {
public:
    // `answerAfter`: the portal answers each question only that long after it came.
    DesktopScheme(DesktopSession& session, bool dark, std::chrono::milliseconds answerAfter = 0ms);
    bool ready() const { return ready_; }
    // The desktop switches: the portal announces it.
    void set(bool dark);

private:
    std::string control_;
    ChildProcess process_;
    bool ready_ = false;
};

/// The places the program noted in a window's last picture (its file in NW_INK_MARKS_DIR), read on
/// the screen: each place moved to where the window stands on it. The places are in the window's
/// points: `scale` is the program's (QT_SCALE_FACTOR), pixels a point.
std::vector<test::InkReading> readOnScreen(const QImage& shot, const std::string& marksFile, const QRect& window,
                                           double scale = 1);

}  // namespace nw::e2e
