// The console's program start: one console per desktop, and window placement.
#include <gtest/gtest.h>

#include <QSettings>

#include <atomic>
#include <thread>

#include "console/ConsoleApp.h"
#include "console/FormStorage.h"
#include "console/SingleInstance.h"
#include "tests/console/ConsoleTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace corvane::console {
namespace {

// Exercises the guard that keeps one console running, the saving of window placement and the
// reading of stored booleans. The first test holds the claim in First while a second object and
// then the real program try to start, and counts the activations that reach First. The placement
// test writes to the console's own settings, under a TestForm group that it clears first.
TEST(SingleInstance, ALaterStartActivatesTheRunningConsole) {
  TSingleInstance First{QLatin1String(ConsoleInstanceName)};
  ASSERT_TRUE(First.Claim());
  int Activations = 0;
  QObject::connect(&First, &TSingleInstance::Activated, [&] { ++Activations; });

  TSingleInstance Second{QLatin1String(ConsoleInstanceName)};
  EXPECT_FALSE(Second.Claim());
  EXPECT_TRUE(Second.ActivateRunning());
  EXPECT_TRUE(test::WaitFor([&] { return Activations == 1; }));

  // The real program, started while this console runs, asks it to come to the front and ends.
  std::atomic<bool> Ended = false;
  corvane::test::TChildResult Result;
  // RunChild blocks until the child ends, so it gets its own thread while this one keeps the event
  // loop running for First.
  std::thread Start([&] {
    corvane::test::TChildOptions Options;
    Options.Limit = std::chrono::seconds(30);
    Result = corvane::test::RunChild(CORVANE_CONSOLE_PROGRAM, {}, Options);
    Ended = true;
  });
  // The 40 seconds exceed the child's limit of 30, so a hanging child shows up as TimedOut first.
  const bool Finished = test::WaitFor([&] { return Ended.load(); }, 40000);
  // Joined before the assertion, which may leave the test: destroying a joinable thread ends the
  // program.
  Start.join();
  ASSERT_TRUE(Finished);
  EXPECT_FALSE(Result.TimedOut);
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_TRUE(test::WaitFor([&] { return Activations == 2; }));
}

TEST(FormStorage, PlacementComesBack) {
  QSettings(QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication)).remove(QStringLiteral("TestForm"));
  const TFormStorage Storage(QStringLiteral("TestForm"));
  QWidget Before;
  Before.move(40, 50);
  Before.resize(420, 310);
  Storage.Store(Before);
  QWidget After;
  Storage.Restore(After);
  EXPECT_EQ(After.pos(), QPoint(40, 50));
  EXPECT_EQ(After.size(), QSize(420, 310));
  EXPECT_FALSE(After.windowState() & Qt::WindowMaximized);

  QSettings(QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication))
      .setValue(QStringLiteral("TestForm/Maximized"), QStringLiteral("y"));
  QWidget Maximized;
  Storage.Restore(Maximized);
  EXPECT_TRUE(Maximized.windowState() & Qt::WindowMaximized);
}

TEST(FormStorage, BooleansAreReadFromText) {
  // The first six cases carry the opposite default, so their value must come from the text; the
  // last two expect their default.
  const struct {
    const char* Text;
    bool Default;
    bool Value;
  } Cases[] = {{"TRUE", false, true}, {"yes", false, true}, {"Y", false, true},  {"false", true, false},
               {"No", true, false},   {"n", true, false},   {"1", true, true},   {"", false, false}};
  for (const auto& Case : Cases) EXPECT_EQ(StoredBoolean(QLatin1String(Case.Text), Case.Default), Case.Value) << Case.Text;
}

}  // namespace
}  // namespace corvane::console
