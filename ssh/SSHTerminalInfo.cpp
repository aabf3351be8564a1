// The pseudo-terminal record and the decoding of a "pty-req"'s terminal modes.
#include "ssh/SSHTerminalInfo.h"

#include <algorithm>

#include "ssh/SSHUtils.h"

namespace corvane::ssh {

namespace {

// Keeps the settings of a pseudo-terminal and calls registered callbacks when its size or type is
// set. Mode values sit in an array indexed by opcode, where -32768 marks one that is not set; the
// constructor fills it from the defaults, and DecodeTerminalModes empties it and refills it from a
// request. Opcode changes call nobody.
struct TDefaultMode {
  uint8_t OpCode;
  int16_t Value;
};

// RFC 4254 section 8 names: VINTR .. VDISCARD, IGNPAR .. IMAXBEL, ISIG .. ECHOKE, OPOST ..
// ONLRET, CS7 .. PARODD.
constexpr TDefaultMode DefaultModes[] = {
    {1, 3},   {2, 28},  {3, 8},   {4, 21},  {5, 4},   {6, 0},   {7, 0},   {8, 17},  {9, 19},  {10, 26},
    {12, 18}, {13, 23}, {14, 22}, {18, 15}, {30, 0},  {31, 0},  {32, 0},  {33, 0},  {34, 0},  {35, 0},
    {36, 1},  {37, 0},  {38, 1},  {39, 0},  {40, 0},  {41, 0},  {50, 1},  {51, 1},  {53, 1},  {54, 0},
    {55, 0},  {56, 0},  {57, 0},  {58, 0},  {59, 1},  {60, 0},  {61, 0},  {70, 1},  {71, 0},  {72, 1},
    {73, 0},  {74, 0},  {75, 0},  {90, 1},  {91, 1},  {92, 0},  {93, 0},
};

constexpr uint8_t TTY_OP_END = 0;

// Index 0 is refused although the array has a slot for it, since 0 ends the encoded modes.
bool ValidOpCode(int32_t Index) noexcept { return Index >= TerminalOpCodeFirst && Index <= TerminalOpCodeLast; }

}  // namespace

TTerminalInfo::TTerminalInfo() { SetDefaultOpcodes(); }

// FUpdating is left out too, so a copy made during an update does not start inside one.
TTerminalInfo::TTerminalInfo(const TTerminalInfo& Other)
    : FCols(Other.FCols),
      FWidth(Other.FWidth),
      FRows(Other.FRows),
      FHeight(Other.FHeight),
      FOpcodes(Other.FOpcodes),
      FTerminalType(Other.FTerminalType) {}

// The target keeps its own callbacks and update state and does not call them: they learn of the
// new settings at the next notification.
TTerminalInfo& TTerminalInfo::operator=(const TTerminalInfo& Other) {
  FCols = Other.FCols;
  FWidth = Other.FWidth;
  FRows = Other.FRows;
  FHeight = Other.FHeight;
  FOpcodes = Other.FOpcodes;
  FTerminalType = Other.FTerminalType;
  return *this;
}

// Going from 80 x 24 to 132 x 43 with two setters notifies twice, first with 132 x 24; between
// BeginUpdate and EndUpdate it notifies once, with 132 x 43.
void TTerminalInfo::SetCols(int32_t Value) {
  FCols = Value;
  if (!FUpdating) Notify();
}

void TTerminalInfo::SetRows(int32_t Value) {
  FRows = Value;
  if (!FUpdating) Notify();
}

void TTerminalInfo::SetWidth(int32_t Value) {
  FWidth = Value;
  if (!FUpdating) Notify();
}

void TTerminalInfo::SetHeight(int32_t Value) {
  FHeight = Value;
  if (!FUpdating) Notify();
}

void TTerminalInfo::SetTerminalType(std::string_view Value) {
  FTerminalType.assign(Value);
  Notify();
}

int16_t TTerminalInfo::GetOpcodes(int32_t Index) const noexcept {
  return ValidOpCode(Index) ? FOpcodes[static_cast<size_t>(Index)] : TerminalOpCodeNotSet;
}

void TTerminalInfo::SetOpcodes(int32_t Index, int32_t Value) {
  if (!ValidOpCode(Index)) throw ETerminalException("Invalid OPCODE index");
  // 65537 is stored as 1, and 32768 becomes -32768, which reads back as not set.
  FOpcodes[static_cast<size_t>(Index)] = static_cast<int16_t>(static_cast<uint16_t>(Value));
}

void TTerminalInfo::ClearOpcodes() noexcept { FOpcodes.fill(TerminalOpCodeNotSet); }

void TTerminalInfo::SetDefaultOpcodes() noexcept {
  // The table has gaps, such as opcode 11, that would otherwise keep their old values.
  ClearOpcodes();
  for (const auto& Mode : DefaultModes) FOpcodes[Mode.OpCode] = Mode.Value;
}

void TTerminalInfo::EndUpdate() {
  // Cleared before the callbacks run, so a size setter used by one of them notifies again.
  FUpdating = false;
  Notify();
}

void TTerminalInfo::AddChangeNotification(TTerminalChangeNotification Callback) {
  if (Callback.Code) FChangeNotifications.push_back(Callback);
}

void TTerminalInfo::RemoveChangeNotification(TTerminalChangeNotification Callback) {
  if (!Callback.Code) return;
  const auto Found = std::find(FChangeNotifications.begin(), FChangeNotifications.end(), Callback);
  if (Found != FChangeNotifications.end()) FChangeNotifications.erase(Found);
}

void TTerminalInfo::Notify() {
  // A callback may add or remove notifications: call the ones registered now.
  const auto Callbacks = FChangeNotifications;
  // A callback removed during this round is still called in it, so its Data must stay valid until
  // the round ends.
  for (const auto& Callback : Callbacks) Callback.Code(Callback.Data, *this);
}

void DecodeTerminalModes(std::span<const uint8_t> Modes, TTerminalInfo& Info) {
  Info.ClearOpcodes();
  TSSHReader Reader(Modes);
  while (!Reader.AtEnd()) {
    const uint8_t OpCode = Reader.ReadByte();
    // These tests keep SetOpcodes from throwing and ReadUInt32 from running short. The bytes 3 0 0
    // 0 127 0 set opcode 3 to 127 and stop at the final 0.
    if (OpCode == TTY_OP_END || OpCode > TerminalOpCodeLast || Reader.Remaining() < 4) break;
    Info.SetOpcodes(OpCode, static_cast<int32_t>(Reader.ReadUInt32()));
  }
}

}  // namespace corvane::ssh
