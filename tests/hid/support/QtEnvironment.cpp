// The status window's tests, and the proxy's tests that show it, build windows: a QApplication is
// made before the first test runs (offscreen unless the environment chooses a platform).
#include <gtest/gtest.h>

#include "overlay/support/QtTestApplication.h"

namespace {

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { nw::test::ensureQtApplication(); }
};

[[maybe_unused]] const auto* registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment());

}  // namespace
