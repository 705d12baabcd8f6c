#pragma once
// The QApplication the user-interface benchmarks need, made once (offscreen unless the
// environment chooses another platform) and never destroyed.
#include <QApplication>
#include <cstdlib>

namespace nw::bench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "nwbench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept to the end, as the tests keep theirs: destroyed among the exit handlers, it takes
    // down input devices after parts of Qt they use have gone (a crash after the last result).
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace nw::bench
