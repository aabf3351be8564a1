// The Qt application of the editor's tests, made before the first test and ended after the last.
#include "EditorTestSupport.h"

#include <memory>

namespace corvane::editor::test {

namespace {

class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApplication.reset(); }
  QApplication* Get() const { return FApplication.get(); }

private:
  int FArgc = 1;
  char FName[22] = "corvane_editor_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApplication;
};

// GoogleTest owns the environments it is given.
TQtEnvironment* const Environment =
    static_cast<TQtEnvironment*>(::testing::AddGlobalTestEnvironment(new TQtEnvironment));

}  // namespace

QApplication& Application() { return *Environment->Get(); }

}  // namespace corvane::editor::test
