// The object model that script-visible records share: a polymorphic root whose end can be
// observed, persistent objects that copy themselves, and collections that own their items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"

namespace corvane::platform {

// Index out of range in a list or collection.
CORVANE_DECLARE_EXCEPTION(EListError, EBaseError);

class TObject {
public:
  TObject() : FLife(std::make_shared<char>(0)) {}
  // A copy is a new object with a life of its own.
  TObject(const TObject&) : TObject() {}
  TObject& operator=(const TObject&) { return *this; }
  virtual ~TObject() = default;

  // Expires when this object is destroyed, so that holders of a plain pointer to it (script
  // references) can tell a living object from a freed one.
  std::weak_ptr<const void> LifeToken() const { return FLife; }

private:
  std::shared_ptr<const void> FLife;
};

class TPersistent : public TObject {
public:
  // Copies Source into this object; the base refuses (EConvertError), as every class that
  // cannot take the source's kind does.
  virtual void Assign(const TPersistent* Source);
};

class TCollection;

class TCollectionItem : public TPersistent {
public:
  TCollection* Collection() const noexcept { return FCollection; }
  int32_t Index() const;
  int32_t ID() const noexcept { return FID; }

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int32_t FID = 0;
};

// Owns its items; every item is made by the collection's item factory, so all are of one class.
class TCollection : public TPersistent {
public:
  using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;

  explicit TCollection(TItemFactory ItemFactory) : FItemFactory(std::move(ItemFactory)) {}
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // EListError "List index out of bounds (N)" outside 0..Count-1.
  TCollectionItem& Items(int32_t Index) const;
  TCollectionItem& Add();
  TCollectionItem& Insert(int32_t Index);
  void Delete(int32_t Index);
  void Clear() { FItems.clear(); }
  int32_t IndexOf(const TCollectionItem* Item) const;

  // From a collection of the same class: this one becomes an item-by-item copy.
  void Assign(const TPersistent* Source) override;

private:
  TItemFactory FItemFactory;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
  int32_t FNextID = 0;
};

// A collection of one item class, with typed access.
template <class TItem>
class TCollectionOf : public TCollection {
public:
  TCollectionOf() : TCollection([] { return std::make_unique<TItem>(); }) {}
  TItem& Items(int32_t Index) const { return static_cast<TItem&>(TCollection::Items(Index)); }
  TItem& Add() { return static_cast<TItem&>(TCollection::Add()); }
};

}  // namespace corvane::platform
