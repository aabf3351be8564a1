// A throw-away local account with a known password in a group of its own, for tests that need
// the system's accounts for real. Needs root with useradd and chpasswd; elsewhere it is not
// Ready and the test skips.
#pragma once

#include <unistd.h>

#include <string>

#include "core/Helpers.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::core {

// Removed when the object goes. Named after the process, so tests running at once (each test
// in a process of its own) never share a name.
class TThrowAwayAccount {
public:
  TThrowAwayAccount()
      : Name("cvtest" + std::to_string(::getpid())),
        Group("cvgrp" + std::to_string(::getpid())),
        Password("Pw-" + NewGUIDStr()) {
    using ssh::test::RunTool;
    using ssh::test::ToolAvailable;
    if (::geteuid() != 0 || !ToolAvailable("useradd") || !ToolAvailable("chpasswd")) return;
    FGroupMade = RunTool("groupadd " + Group).has_value();
    FUserMade = FGroupMade && RunTool("useradd -M -s /usr/sbin/nologin -G " + Group + " " + Name).has_value();
    Ready = FUserMade && RunTool("sh -c \"echo '" + Name + ":" + Password + "' | chpasswd\"").has_value();
  }
  ~TThrowAwayAccount() {
    if (FUserMade) ssh::test::RunTool("userdel " + Name);
    if (FGroupMade) ssh::test::RunTool("groupdel " + Group);
  }
  TThrowAwayAccount(const TThrowAwayAccount&) = delete;
  TThrowAwayAccount& operator=(const TThrowAwayAccount&) = delete;

  const std::string Name, Group, Password;
  bool Ready = false;

private:
  bool FGroupMade = false;
  bool FUserMade = false;
};

}  // namespace corvane::core
