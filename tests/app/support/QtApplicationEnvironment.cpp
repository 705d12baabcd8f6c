// The application core's tests build windows and views, which need a QApplication: one is made
// before the first test runs (offscreen unless the environment chooses a platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace {

class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance()) return;
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "nibwise-tests";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: destroying it among the static destructors that run
        // after the tests would tear Qt down under objects that still refer to it.
        new QApplication(argc, argv);
    }
};

[[maybe_unused]] const auto* registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment());

}  // namespace
