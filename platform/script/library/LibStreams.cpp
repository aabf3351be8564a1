// TStream, TMemoryStream, TFileStream and TIniFile.
#include "platform/IniFile.h"
#include "platform/Streams.h"
#include "platform/script/Errors.h"
#include "platform/script/library/LibraryUnits.h"

namespace corvane::script::library {

namespace {

using platform::TFileStream;
using platform::TIniFile;
using platform::TMemoryStream;
using platform::TStream;
using platform::TStrings;

// Turns a body that takes a typed object into the general handler form: it casts the instance to C
// and drops the class and name arguments. The instance is dereferenced, so this suits methods and
// properties of an existing object; constructors are registered with a plain handler instead.
template <class C, class F>
TMethodHandler On(F Body) {
  return [Body](TObject* I, const TScriptClass&, const std::string&, TArgs A) {
    return Body(TScriptClass::Cast<C>(*I), A);
  };
}

// 2^28, or 268435456 bytes, the most a single Read or Write call may ask for.
constexpr int64_t MaxTransfer = int64_t{1} << 28;

// Checks a count before a buffer of that size is made or the count is cast to an unsigned type.
// Zero is accepted.
int64_t TransferCount(const TValue& Count) {
  const int64_t N = Count.AsInteger();
  if (N < 0 || N > MaxTransfer) throw EScriptRuntimeError("Invalid stream transfer size", "EStreamError");
  return N;
}

// The codes are the values of the soFrom constants registered below, so the two must change
// together. Any other number raises EStreamError.
platform::TSeekOrigin Origin(int64_t Code) {
  switch (Code) {
    case 0: return platform::TSeekOrigin::soBeginning;
    case 1: return platform::TSeekOrigin::soCurrent;
    case 2: return platform::TSeekOrigin::soEnd;
    default: throw EScriptRuntimeError("Invalid seek origin", "EStreamError");
  }
}

// Raises a script error for nil, so the callers can bind the result to a reference. The list still
// belongs to the script and is filled in place.
TStrings& ListArgument(const TValue& Value) {
  TStrings* List = FromScriptValue<TStrings*>(Value);
  if (List == nullptr) throw EScriptRuntimeError("A string list is required", "EAccessViolation");
  return *List;
}

// Registers the constants first and then the three classes. TMemoryStream and TFileStream name
// TStream as their parent, so what works on any stream is defined there once, and the two add only
// creation and their own operations.
void RegisterStreamClasses(TScriptRegistry& U) {
  // Scripts pass these as plain integers to Seek, where Origin translates them.
  U.AddConst("soFromBeginning", "Integer", TValue(int64_t{0}));
  U.AddConst("soFromCurrent", "Integer", TValue(int64_t{1}));
  U.AddConst("soFromEnd", "Integer", TValue(int64_t{2}));
  // Taken from the platform's constants, so the numbers a script sees match those the TFileStream
  // constructor tests for.
  U.AddConst("fmCreate", "Integer", TValue(int64_t{platform::fmCreate}));
  U.AddConst("fmOpenRead", "Integer", TValue(int64_t{platform::fmOpenRead}));
  U.AddConst("fmOpenWrite", "Integer", TValue(int64_t{platform::fmOpenWrite}));
  U.AddConst("fmOpenReadWrite", "Integer", TValue(int64_t{platform::fmOpenReadWrite}));
  // Sharing modes are accepted and have no effect here.
  U.AddConst("fmShareExclusive", "Integer", TValue(int64_t{0x10}));
  // Both this bit and the other sharing values lie above the two low bits that the TFileStream
  // constructor keeps as the access mode.
  U.AddConst("fmShareDenyWrite", "Integer", TValue(int64_t{0x20}));
  U.AddConst("fmShareDenyNone", "Integer", TValue(int64_t{0x40}));

  U.AddClass<TStream>("TStream", "TObject")
      .AddProperty("Position", "Int64", &TStream::Position, &TStream::SetPosition)
      .AddProperty("Size", "Int64", &TStream::Size, &TStream::SetSize)
      // Read(var Buffer: string; Count): the bytes read, as a string of that length.
      .AddMethod("function Read(var Buffer: string; Count: Integer): Integer", On<TStream>([](TStream& S, TArgs A) {
                   // The buffer gets the full requested size first, because the stream writes
                   // straight into it. TransferCount has refused a negative or huge count by then.
                   std::string Buffer(static_cast<size_t>(TransferCount(A[1])), '\0');
                   const int64_t Read = S.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
                   // Shrinks the string to what was really read: if 100 bytes are asked for and 10
                   // come back, the script gets a string of 10. A negative result counts as 0
                   // here, since cast to size_t it would be an enormous length.
                   Buffer.resize(static_cast<size_t>(std::max<int64_t>(Read, 0)));
                   // Buffer is a var parameter, so it is returned through its argument slot,
                   // replacing what the variable held. The function result remains the stream's
                   // own return value.
                   A[0] = TValue(std::move(Buffer));
                   return TValue(Read);
                 }))
      .AddMethod("function Write(const Buffer: string; Count: Integer): Integer", On<TStream>([](TStream& S, TArgs A) {
                   // The count is limited to the text's length so that no bytes past its end are
                   // read: Write('abc', 10) passes 3 to the stream. A negative count has already
                   // raised an error in TransferCount.
                   const int64_t Count = std::min<int64_t>(TransferCount(A[1]), static_cast<int64_t>(A[0].Str().size()));
                   return TValue(S.Write(A[0].Str().data(), Count));
                 }))
      .AddMethod("function Seek(Offset: Int64; Origin: Integer): Int64", On<TStream>([](TStream& S, TArgs A) {
                   // An unknown origin raises its error before the stream is touched, so the
                   // position stays where it was.
                   return TValue(S.Seek(A[0].Int(), Origin(A[1].Int())));
                 }))
      .AddMethod("function CopyFrom(Source: TStream; Count: Int64): Int64", On<TStream>([](TStream& S, TArgs A) {
                   // A nil source raises an error. Count is passed on as given, so the platform
                   // stream's CopyFrom decides what it means.
                   TStream* Source = FromScriptValue<TStream*>(A[0]);
                   if (Source == nullptr) throw EScriptRuntimeError("A source stream is required", "EAccessViolation");
                   return TValue(S.CopyFrom(*Source, A[1].Int()));
                 }));

  U.AddClass<TMemoryStream>("TMemoryStream", "TStream")
      .AddMethod("constructor Create",
                 [](TObject*, const TScriptClass& Class, const std::string&, TArgs) {
                   // The new stream is handed over as a unique_ptr, so ownership passes to the
                   // script value. It is tagged with the class the constructor was called on.
                   return TValue::Owned(std::make_unique<TMemoryStream>(), &Class);
                 })
      .AddMethod("procedure Clear", On<TMemoryStream>([](TMemoryStream& S, TArgs) {
                   S.Clear();
                   return TValue();
                 }))
      .AddMethod("procedure LoadFromStream(Stream: TStream)", On<TMemoryStream>([](TMemoryStream& S, TArgs A) {
                   TStream* Source = FromScriptValue<TStream*>(A[0]);
                   // A nil stream makes this call do nothing, and SaveToStream behaves the same
                   // way; CopyFrom raises an error instead.
                   if (Source != nullptr) S.LoadFromStream(*Source);
                   return TValue();
                 }))
      .AddMethod("procedure SaveToStream(Stream: TStream)", On<TMemoryStream>([](TMemoryStream& S, TArgs A) {
                   TStream* Target = FromScriptValue<TStream*>(A[0]);
                   if (Target != nullptr) S.SaveToStream(*Target);
                   return TValue();
                 }))
      .AddMethod("procedure LoadFromFile(const FileName: string)", On<TMemoryStream>([](TMemoryStream& S, TArgs A) {
                   // The file stream is local to the call. It is opened before the memory stream
                   // is touched, so if opening raises an error the old contents remain.
                   TFileStream File(A[0].Str(), platform::fmOpenRead);
                   S.LoadFromStream(File);
                   return TValue();
                 }))
      .AddMethod("procedure SaveToFile(const FileName: string)", On<TMemoryStream>([](TMemoryStream& S, TArgs A) {
                   // Opened with the create mode, and again only for the length of this call.
                   TFileStream File(A[0].Str(), platform::fmCreate);
                   S.SaveToStream(File);
                   return TValue();
                 }))
      .AddMethod("function DataString: string", On<TMemoryStream>([](TMemoryStream& S, TArgs) {
                   // Copies the raw bytes without conversion, zero bytes included. Bytes is called
                   // twice, so it has to return a reference to one buffer; two copies would give
                   // iterators that do not belong together.
                   return TValue(std::string(S.Bytes().begin(), S.Bytes().end()));
                 }));

  U.AddClass<TFileStream>("TFileStream", "TStream")
      .AddMethod("constructor Create(const FileName: string; Mode: Integer)",
                 [](TObject*, const TScriptClass& Class, const std::string&, TArgs A) {
                   // Splits the script's mode number into what the platform stream takes. fmCreate
                   // is compared with all its bits, since part of them could also occur in another
                   // mode. Otherwise only the two low bits are kept, so a sharing value such as
                   // 0x20 or 0x40 added by the script falls away.
                   const auto Mode = static_cast<uint32_t>(A[1].Int());
                   const uint32_t Access = (Mode & platform::fmCreate) == platform::fmCreate ? platform::fmCreate : (Mode & 3u);
                   // Creating the object also opens the file, so an error while opening leaves the
                   // script without a stream.
                   return TValue::Owned(std::make_unique<TFileStream>(A[0].Str(), Access), &Class);
                 })
      .AddProperty("FileName", "string", &TFileStream::FileName);
}

// A thin layer over the platform's TIniFile: the handlers unpack their arguments in declared
// order, section first, then the key, then the default or the value. No section or key is
// interpreted here.
void RegisterIniFile(TScriptRegistry& U) {
  U.AddClass<TIniFile>("TIniFile", "TObject")
      .AddMethod("constructor Create(const FileName: string)",
                 [](TObject*, const TScriptClass& Class, const std::string&, TArgs A) {
                   // The script value owns the object from here on, as with the streams.
                   return TValue::Owned(std::make_unique<TIniFile>(A[0].Str()), &Class);
                 })
      .AddProperty("FileName", "string", &TIniFile::FileName)
      .AddMethod("function ReadString(const Section, Ident, Default: string): string", On<TIniFile>([](TIniFile& F, TArgs A) {
                   // The third argument is the default, passed along so that the platform class
                   // decides when to use it.
                   return TValue(F.ReadString(A[0].Str(), A[1].Str(), A[2].Str()));
                 }))
      .AddMethod("procedure WriteString(const Section, Ident, Value: string)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   F.WriteString(A[0].Str(), A[1].Str(), A[2].Str());
                   return TValue();
                 }))
      .AddMethod("function ReadInteger(const Section, Ident: string; Default: Integer): Integer",
                 On<TIniFile>([](TIniFile& F, TArgs A) {
                   // The platform call works with 32-bit integers, so the default is narrowed by
                   // AsInt32 and the result widened to the script's 64-bit integer.
                   return TValue(int64_t{F.ReadInteger(A[0].Str(), A[1].Str(), A[2].AsInt32())});
                 }))
      .AddMethod("procedure WriteInteger(const Section, Ident: string; Value: Integer)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   // The value is narrowed in the same way, so what is stored can be read back by
                   // ReadInteger.
                   F.WriteInteger(A[0].Str(), A[1].Str(), A[2].AsInt32());
                   return TValue();
                 }))
      .AddMethod("function ReadBool(const Section, Ident: string; Default: Boolean): Boolean",
                 On<TIniFile>([](TIniFile& F, TArgs A) { return TValue(F.ReadBool(A[0].Str(), A[1].Str(), A[2].Bool())); }))
      .AddMethod("procedure WriteBool(const Section, Ident: string; Value: Boolean)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   F.WriteBool(A[0].Str(), A[1].Str(), A[2].Bool());
                   return TValue();
                 }))
      .AddMethod("function ReadFloat(const Section, Ident: string; Default: Double): Double",
                 On<TIniFile>([](TIniFile& F, TArgs A) { return TValue(F.ReadFloat(A[0].Str(), A[1].Str(), A[2].Dbl())); }))
      .AddMethod("procedure WriteFloat(const Section, Ident: string; Value: Double)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   F.WriteFloat(A[0].Str(), A[1].Str(), A[2].Dbl());
                   return TValue();
                 }))
      .AddMethod("function SectionExists(const Section: string): Boolean",
                 On<TIniFile>([](TIniFile& F, TArgs A) { return TValue(F.SectionExists(A[0].Str())); }))
      .AddMethod("function ValueExists(const Section, Ident: string): Boolean",
                 On<TIniFile>([](TIniFile& F, TArgs A) { return TValue(F.ValueExists(A[0].Str(), A[1].Str())); }))
      .AddMethod("procedure ReadSection(const Section: string; Strings: TStrings)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   // ListArgument runs before ReadSection is entered, so a nil list raises an
                   // error before any reading. The same holds for the two list methods below.
                   F.ReadSection(A[0].Str(), ListArgument(A[1]));
                   return TValue();
                 }))
      .AddMethod("procedure ReadSections(Strings: TStrings)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   F.ReadSections(ListArgument(A[0]));
                   return TValue();
                 }))
      .AddMethod("procedure ReadSectionValues(const Section: string; Strings: TStrings)",
                 On<TIniFile>([](TIniFile& F, TArgs A) {
                   F.ReadSectionValues(A[0].Str(), ListArgument(A[1]));
                   return TValue();
                 }))
      .AddMethod("procedure EraseSection(const Section: string)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   F.EraseSection(A[0].Str());
                   return TValue();
                 }))
      .AddMethod("procedure DeleteKey(const Section, Ident: string)", On<TIniFile>([](TIniFile& F, TArgs A) {
                   F.DeleteKey(A[0].Str(), A[1].Str());
                   return TValue();
                 }))
      .AddMethod("procedure UpdateFile", On<TIniFile>([](TIniFile& F, TArgs) {
                   F.UpdateFile();
                   return TValue();
                 }));
}

}  // namespace

// The two groups are independent: the ini class has TObject as its parent and uses none of the
// stream classes. Its methods do mention TStrings, which is not registered here.
void RegisterStreams(TScriptRegistry& U) {
  RegisterStreamClasses(U);
  RegisterIniFile(U);
}

}  // namespace corvane::script::library
