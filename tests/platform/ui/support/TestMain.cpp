// Test entry for the UI layer: the views and windows need a QApplication. Tests run on Qt's
// offscreen platform unless the environment chooses another one (the gallery screenshot runs
// under Xvfb).
#include <gmock/gmock.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
