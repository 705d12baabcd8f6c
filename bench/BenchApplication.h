#pragma once
// The QApplication the user-interface benchmarks need, made once (offscreen unless the
// environment chooses another platform).
#include <QApplication>
#include <cstdlib>

namespace nw::bench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "nwbench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

}  // namespace nw::bench
