// The group-exchange prime table and the rule that picks a row.
#include "ssh/SSHConstants.h"

#include "crypto/primitives/Random.h"

namespace corvane::ssh {

namespace {

struct TGroupExchangeRow {
  int32_t Size;
  int32_t Generator;
  std::string_view Prime;
};

constexpr TGroupExchangeRow GroupExchangeRows[] = {
#include "ssh/data/GroupExchangePrimes.inc"
};
// Column loops to GroupExchangePrimeCount, so a row added or dropped without changing that
// constant must stop the build.
static_assert(std::size(GroupExchangeRows) == GroupExchangePrimeCount);

// Copies one member of each row, picked by member pointer, keeping row order so that one index
// fits all three public arrays.
template <class T, class TField>
constexpr std::array<T, GroupExchangePrimeCount> Column(TField Field) {
  std::array<T, GroupExchangePrimeCount> Values{};
  for (size_t Row = 0; Row < GroupExchangePrimeCount; ++Row) Values[Row] = GroupExchangeRows[Row].*Field;
  return Values;
}

}  // namespace

const std::array<int32_t, GroupExchangePrimeCount> GroupExchangePrimeSizes =
    Column<int32_t>(&TGroupExchangeRow::Size);
const std::array<std::string_view, GroupExchangePrimeCount> GroupExchangePrimes =
    Column<std::string_view>(&TGroupExchangeRow::Prime);
const std::array<int32_t, GroupExchangePrimeCount> GroupExchangeGenerators =
    Column<int32_t>(&TGroupExchangeRow::Generator);

std::optional<size_t> ChooseGroupExchangePrime(uint32_t PreferredSize) {
  // This bounds the search below, which has no end check and relies on the last row being
  // GroupExchangeMaxSize bits.
  if (PreferredSize > static_cast<uint32_t>(GroupExchangeMaxSize)) return std::nullopt;
  size_t First = 0;
  while (static_cast<uint32_t>(GroupExchangePrimeSizes[First]) < PreferredSize) ++First;
  size_t Run = 1;
  // Equal sizes must be adjacent. With the header's counts, a preference of 1500 gives First 41
  // and Run 35, so rows 41 to 75 are candidates.
  while (First + Run < GroupExchangePrimeCount && GroupExchangePrimeSizes[First + Run] == GroupExchangePrimeSizes[First])
    ++Run;
  return First + crypto::RandomValue(static_cast<uint32_t>(Run));
}

}  // namespace corvane::ssh
