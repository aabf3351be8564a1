// Reads the options of a command line. A parameter made of an accepted prefix and an option's
// name (ASCII letters compared without regard to case) stands for that option, and the
// parameter after it is its value, whatever it holds. Every call scans the parameters again;
// nothing is consumed, and with a repeated option the last one wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

class TCLArgParser {
public:
  // Params: the program's parameters, its own path excluded. Only "-" begins an option here:
  // "/" begins absolute paths.
  explicit TCLArgParser(std::vector<std::string> Params);
  TCLArgParser(std::vector<std::string> Params, std::vector<std::string> PermitTags);
  virtual ~TCLArgParser() = default;

  // Trim every value that GetArg returns (characters of code 32 and below, at both ends).
  bool TrimAll() const noexcept { return FTrimAll; }
  void SetTrimAll(bool Value) noexcept { FTrimAll = Value; }

  const std::vector<std::string>& Params() const noexcept { return FParams; }

  bool IsArg(std::string_view argtag) const;
  // The parameter after the option's last occurrence; empty when absent or last.
  std::string GetArg(std::string_view argtag) const;
  // GetArg's value cut at a one-character delimiter; a delimiter that would begin an item is
  // kept as part of it, and the last character always closes the last item.
  std::vector<std::string> GetDelimtedArg(std::string_view argtag, std::string_view delimiter) const;

private:
  bool Matches(const std::string& Param, const std::string& UpperTag) const;

  std::vector<std::string> FParams;
  std::vector<std::string> FPermitTags;
  bool FTrimAll = false;
};

}  // namespace corvane::cli
