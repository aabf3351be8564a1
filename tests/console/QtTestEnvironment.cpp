// One QApplication for the whole test program, on the offscreen platform, with the runtime and
// settings folders of the process moved into a temporary folder so that no test touches the
// user's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "console/skin/CorvaneBlack.h"

namespace {

class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FFolders = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(FFolders->isValid());
    const QByteArray Runtime = FFolders->filePath(QStringLiteral("runtime")).toLocal8Bit();
    const QByteArray Config = FFolders->filePath(QStringLiteral("config")).toLocal8Bit();
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(Runtime)));
    QFile::setPermissions(QString::fromLocal8Bit(Runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", Runtime.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", Config.constData(), 1);
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    corvane::console::RegisterSkinPainters(*FApplication);
  }

  void TearDown() override {
    FApplication.reset();
    FFolders.reset();
  }

private:
  int FArgc = 1;
  char FName[32] = "corvane_console_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QTemporaryDir> FFolders;
  std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace
