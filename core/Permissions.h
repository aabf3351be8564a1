// The nine file rights of an account in its home folder or in one virtual folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Classes.h"

namespace corvane::core {

class TPermissions : public platform::TPersistent {
public:
  // The rights in the order that every table stores them.
  enum TRight : uint8_t { rGetFile, rPutFile, rDelFile, rModFile, rRenFile, rListDir, rMakeDir, rDelDir, rRenDir };
  static constexpr int RightCount = 9;

  bool Right(TRight Index) const noexcept { return FRights[Index]; }
  // Whether any right changes what the place holds (upload, delete, modify or rename files,
  // make, delete or rename folders).
  bool AllowsChanges() const noexcept {
    return FRights[rPutFile] || FRights[rDelFile] || FRights[rModFile] || FRights[rRenFile] || FRights[rMakeDir] ||
           FRights[rDelDir] || FRights[rRenDir];
  }
  void SetRight(TRight Index, bool Value) noexcept { FRights[Index] = Value; }

  bool canGetFile() const noexcept { return FRights[rGetFile]; }
  void SetcanGetFile(bool Value) noexcept { FRights[rGetFile] = Value; }
  bool canPutFile() const noexcept { return FRights[rPutFile]; }
  void SetcanPutFile(bool Value) noexcept { FRights[rPutFile] = Value; }
  bool canDelFile() const noexcept { return FRights[rDelFile]; }
  void SetcanDelFile(bool Value) noexcept { FRights[rDelFile] = Value; }
  bool canModFile() const noexcept { return FRights[rModFile]; }
  void SetcanModFile(bool Value) noexcept { FRights[rModFile] = Value; }
  bool canRenFile() const noexcept { return FRights[rRenFile]; }
  void SetcanRenFile(bool Value) noexcept { FRights[rRenFile] = Value; }
  bool canListDir() const noexcept { return FRights[rListDir]; }
  void SetcanListDir(bool Value) noexcept { FRights[rListDir] = Value; }
  bool canMakeDir() const noexcept { return FRights[rMakeDir]; }
  void SetcanMakeDir(bool Value) noexcept { FRights[rMakeDir] = Value; }
  bool canDelDir() const noexcept { return FRights[rDelDir]; }
  void SetcanDelDir(bool Value) noexcept { FRights[rDelDir] = Value; }
  bool canRenDir() const noexcept { return FRights[rRenDir]; }
  void SetcanRenDir(bool Value) noexcept { FRights[rRenDir] = Value; }

  // Copies the nine values; null leaves this object as it is.
  void Assign(const TPermissions* aPerm) noexcept {
    if (aPerm != nullptr) FRights = aPerm->FRights;
  }
  void Assign(std::nullptr_t) noexcept {}
  // The same from another rights object (null: unchanged); any other class is refused.
  void Assign(const platform::TPersistent* Source) override {
    if (Source == nullptr) return;
    if (const auto* Other = dynamic_cast<const TPermissions*>(Source)) return Assign(Other);
    TPersistent::Assign(Source);
  }

  bool operator==(const TPermissions& Other) const noexcept { return FRights == Other.FRights; }

private:
  std::array<bool, RightCount> FRights{};
};

}  // namespace corvane::core
