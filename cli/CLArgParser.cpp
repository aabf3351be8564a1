/*
 * Options are found by scanning the stored parameters in order. IsArg and GetArg upper-case the
 * wanted name once and leave each comparison to Matches; GetDelimtedArg cuts up what GetArg
 * returns. Trimming is applied as a value is read, so SetTrimAll affects later reads only and
 * Params() keeps the original text.
 */
#include "cli/CLArgParser.h"

#include "platform/Text.h"

namespace corvane::cli {

TCLArgParser::TCLArgParser(std::vector<std::string> Params) : TCLArgParser(std::move(Params), {"-"}) {}

TCLArgParser::TCLArgParser(std::vector<std::string> Params, std::vector<std::string> PermitTags)
    : FParams(std::move(Params)), FPermitTags(std::move(PermitTags)) {}

bool TCLArgParser::Matches(const std::string& Param, const std::string& UpperTag) const {
  const std::string UpperParam = platform::UpperCaseASCII(Param);
  for (const std::string& Prefix : FPermitTags) {
    // The length test makes prefix and name fill the whole parameter, so "-a" does not match
    // "-adminname".
    if (UpperParam.size() == Prefix.size() + UpperTag.size() && UpperParam.starts_with(Prefix) &&
        UpperParam.ends_with(UpperTag)) {
      return true;
    }
  }
  return false;
}

bool TCLArgParser::IsArg(std::string_view argtag) const {
  const std::string UpperTag = platform::UpperCaseASCII(argtag);
  for (const std::string& Param : FParams) {
    if (Matches(Param, UpperTag)) return true;
  }
  return false;
}

std::string TCLArgParser::GetArg(std::string_view argtag) const {
  const std::string UpperTag = platform::UpperCaseASCII(argtag);
  std::string Result;
  for (size_t I = 0; I < FParams.size(); ++I) {
    // The scan goes on after a match so that a later one overwrites it: "-c x -c" gives an empty
    // value, not "x".
    if (Matches(FParams[I], UpperTag)) Result = I + 1 < FParams.size() ? FParams[I + 1] : std::string();
  }
  return FTrimAll ? std::string(platform::TrimControls(Result)) : Result;
}

std::vector<std::string> TCLArgParser::GetDelimtedArg(std::string_view argtag, std::string_view delimiter) const {
  const std::string Value = GetArg(argtag);
  std::vector<std::string> Items;
  std::string Item;
  const auto AddItem = [&] {
    Items.push_back(FTrimAll ? std::string(platform::TrimControls(Item)) : Item);
    Item.clear();
  };
  for (size_t I = 0; I < Value.size(); ++I) {
    const char C = Value[I];
    // With "," as delimiter, "a,,b" gives "a" and ",b", and "a," gives the single item "a,".
    if (I + 1 == Value.size()) {
      Item += C;
      AddItem();
    } else if (std::string_view(&C, 1) == delimiter && !Item.empty()) {
      AddItem();
    } else {
      Item += C;
    }
  }
  return Items;
}

}  // namespace corvane::cli
