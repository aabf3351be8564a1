// Shared helpers of the SSH tests: a fresh temporary folder, fixtures, and running a real tool
// (ssh-keygen, puttygen) with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace corvane::ssh::test {

// A fresh folder removed with its contents when the object goes.
class TTempDir {
public:
  TTempDir() {
    std::string Template = (std::filesystem::temp_directory_path() / "corvane-ssh-XXXXXX").string();
    if (::mkdtemp(Template.data()) != nullptr) FPath = Template;
  }
  ~TTempDir() {
    std::error_code Ignored;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, Ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

private:
  std::filesystem::path FPath;
};

inline platform::ByteArray ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

inline std::string FixturePath(const std::string& Name) { return std::string(CORVANE_TEST_DATA_DIR) + "/" + Name; }
inline platform::ByteArray ReadFixture(const std::string& Name) { return ReadFile(FixturePath(Name)); }

// True when Tool runs on this machine (e.g. "ssh-keygen").
inline bool ToolAvailable(const std::string& Tool) {
  return std::system(("command -v " + Tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The standard output of Command, or nothing when it does not exit with 0.
inline std::optional<std::string> RunTool(const std::string& Command) {
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen((Command + " 2>/dev/null").c_str(), "r"), ::pclose);
  if (!Pipe) return std::nullopt;
  std::string Output;
  char Chunk[4096];
  for (size_t N; (N = std::fread(Chunk, 1, sizeof(Chunk), Pipe.get())) > 0;) Output.append(Chunk, N);
  if (::pclose(Pipe.release()) != 0) return std::nullopt;
  return Output;
}

}  // namespace corvane::ssh::test
