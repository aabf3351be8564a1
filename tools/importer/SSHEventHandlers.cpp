/*
 * Supplies the script lists with a property table of one object entry per list, so that the
 * generic XML writer and reader can reach them by name.
 */
#include "tools/importer/SSHEventHandlers.h"

#include <utility>

namespace corvane::importer {

namespace {

// The table holds plain function pointers, which cannot capture an index, so each list gets its
// own instantiation.
template <size_t Index>
platform::TPersistent& HeldList(TPublishedObject& Object) {
  return static_cast<TSSHEventHandlers&>(Object).List(static_cast<THandlerList>(Index));
}

template <size_t... Index>
std::array<TPropertyInfo, HandlerListCount> ListProperties(std::index_sequence<Index...>) {
  return {TPropertyInfo{HandlerListNames[Index], TPropertyKind::Object, {}, {}, nullptr, nullptr, &HeldList<Index>}...};
}

}  // namespace

void TSSHEventHandlers::ClearAll() {
  for (platform::TStringList& List : FLists) List.Clear();
}

void TSSHEventHandlers::Assign(const platform::TPersistent* Source) {
  const auto* Other = dynamic_cast<const TSSHEventHandlers*>(Source);
  // A null Source also ends up here.
  if (Other == nullptr) return TPersistent::Assign(Source);
  for (size_t I = 0; I < HandlerListCount; ++I) FLists[I].Assign(&Other->FLists[I]);
}

std::span<const TPropertyInfo> TSSHEventHandlers::PublishedProperties() const {
  // Built at the first call and shared by all instances; being static, it outlives the returned
  // span.
  static const std::array<TPropertyInfo, HandlerListCount> Table =
      ListProperties(std::make_index_sequence<HandlerListCount>());
  return Table;
}

}  // namespace corvane::importer
