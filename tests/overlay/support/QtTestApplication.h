#pragma once
// Views need a QApplication; test programs that run on the plain test main make one on first use
// (offscreen unless the environment chooses another platform).
#include <QApplication>
#include <cstdlib>

namespace nw::test {

inline void ensureQtApplication() {
    if (QApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "nwtest";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the whole test program
}

}  // namespace nw::test
