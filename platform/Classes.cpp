/*
 * Keeps collection items in one owning vector and gives each its place and number. New items come
 * into being in Insert, which Add and Assign also go through, so an item is linked to its
 * collection before a caller sees it. An item stores no position: Index has the collection search
 * for it, at a cost that grows with the count.
 */
#include "platform/Classes.h"

#include <typeinfo>

namespace corvane::platform {

namespace {

[[noreturn]] void IndexError(int32_t Index) {
  throw EListError(FormatText("List index out of bounds (%d)", Index));
}

}  // namespace

void TPersistent::Assign(const TPersistent* Source) {
  throw EConvertError(Source == nullptr ? "Cannot assign a nil to this object"
                                        : "Cannot assign an object of another class");
}

int32_t TCollectionItem::Index() const {
  return FCollection != nullptr ? FCollection->IndexOf(this) : -1;
}

TCollectionItem& TCollection::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return *FItems[static_cast<size_t>(Index)];
}

TCollectionItem& TCollection::Add() { return Insert(Count()); }

TCollectionItem& TCollection::Insert(int32_t Index) {
  if (Index < 0 || Index > Count()) IndexError(Index);
  std::unique_ptr<TCollectionItem> Item = FItemFactory();
  Item->FCollection = this;
  // Delete and Clear leave the counter alone, so an ID is not reused: add, add, delete the second,
  // add gives IDs 0 and 2.
  Item->FID = FNextID++;
  return **FItems.insert(FItems.begin() + Index, std::move(Item));
}

void TCollection::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  FItems.erase(FItems.begin() + Index);
}

int32_t TCollection::IndexOf(const TCollectionItem* Item) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Item) return static_cast<int32_t>(I);
  return -1;
}

void TCollection::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TCollection*>(Source);
  // The class must match exactly, not just by base; a null Source fails the cast and ends in the
  // base's exception as well.
  if (Other == nullptr || typeid(*Other) != typeid(*this)) return TPersistent::Assign(Source);
  // Has to come before Clear, which would destroy the very items to be copied.
  if (Other == this) return;
  Clear();
  for (const auto& Item : Other->FItems) Add().Assign(Item.get());
}

}  // namespace corvane::platform
