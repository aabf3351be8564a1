// An ordered collection that owns its items. Items keep their addresses while the collection
// grows, since scripts and editors hold on to them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"

namespace corvane::core {

template <class TItem>
class TOwnedCollection {
public:
  TOwnedCollection() = default;
  TOwnedCollection(const TOwnedCollection&) = delete;
  TOwnedCollection& operator=(const TOwnedCollection&) = delete;

  // Appends a new item and returns it.
  TItem& Add() { return *FItems.emplace_back(std::make_unique<TItem>()); }
  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  TItem& Item(int32_t Index) { return *FItems[Checked(Index)]; }
  const TItem& Item(int32_t Index) const { return *FItems[Checked(Index)]; }
  void Delete(int32_t Index) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Checked(Index))); }
  void Clear() noexcept { FItems.clear(); }

  // Empties this collection, then adds a copy of each item of Source in order.
  void Assign(const TOwnedCollection& Source) {
    if (&Source == this) return;
    Clear();
    for (const auto& SourceItem : Source.FItems) Add().Assign(*SourceItem);
  }

private:
  size_t Checked(int32_t Index) const {
    if (Index < 0 || Index >= Count()) {
      throw platform::EBaseError(platform::FormatText("List index out of bounds (%d)", Index));
    }
    return static_cast<size_t>(Index);
  }

  std::vector<std::unique_ptr<TItem>> FItems;
};

}  // namespace corvane::core
