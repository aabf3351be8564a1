// TObject, TPersistent, collections, string lists and the exception classes.
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/script/Errors.h"
#include "platform/script/Runtime.h"
#include "platform/script/library/LibraryUnits.h"

namespace corvane::script::library {

namespace {

using platform::TCollection;
using platform::TCollectionItem;
using platform::TPersistent;
using platform::TStringList;
using platform::TStrings;

// Instance is dereferenced before the cast, so it must not be null. The constructors below ignore
// their instance argument and never come here.
template <class C>
C& As(TObject* Instance) {
  return TScriptClass::Cast<C>(*Instance);
}

int32_t Int32(const TValue& Value) { return static_cast<int32_t>(Value.AsInteger()); }

// A script Char travels as a string, so the separator properties of TStrings convert it here. The
// size counts bytes: an empty string and ";;" are refused, and so is a character that takes
// several bytes in UTF-8.
char CharOf(const TValue& Value) {
  const std::string Text = Value.AsString();
  if (Text.size() != 1) ConvertError("A single character is required");
  return Text[0];
}

platform::TStream& StreamArgument(const TValue& Value) {
  auto* Stream = FromScriptValue<platform::TStream*>(Value);
  // A nil stream becomes a script error under a class name that RegisterExceptions adds, so a
  // script can handle it by that name.
  if (Stream == nullptr) throw EScriptRuntimeError("A stream is required", "EAccessViolation");
  return *Stream;
}

void RegisterObject(TScriptRegistry& U) {
  U.AddClass<TObject>("TObject", "")
      .AddMethod("constructor Create",
                 [](TObject*, const TScriptClass& Class, const std::string&, TArgs) {
                   // Class is the class being created, which can be a descendant without a
                   // constructor of its own here, such as TCollection. This body can build nothing
                   // but a plain TObject, and one labelled with another class would not fit the
                   // C++ type that As casts to, so other names are refused.
                   if (Class.Name() != "TObject")
                     throw EScriptRuntimeError("Class " + Class.Name() + " cannot be created by a script", "EScriptError");
                   // The unique_ptr gives the new object to the returned value, and the class
                   // recorded with it is the one the script sees.
                   return TValue::Owned(std::make_unique<TObject>(), &Class);
                 })
      // Free and Destroy are the interpreter's own; these declarations only name them.
      .AddMethod("procedure Free", [](TObject*, const TScriptClass&, const std::string&, TArgs) { return TValue(); })
      .AddMethod("destructor Destroy", [](TObject*, const TScriptClass&, const std::string&, TArgs) { return TValue(); })
      .AddMethod("function ClassName: string",
                 [](TObject*, const TScriptClass& Class, const std::string&, TArgs) { return TValue(Class.Name()); });
  U.AddClass<TPersistent>("TPersistent", "TObject")
      .AddMethod("procedure Assign(Source: TPersistent)", [](TObject* I, const TScriptClass&, const std::string&, TArgs A) {
        As<TPersistent>(I).Assign(FromScriptValue<TPersistent*>(A[0]));
        // A procedure has no result, but the lambda still has to return a TValue, so it gives back
        // an empty one.
        return TValue();
      });
}

void RegisterCollections(TScriptRegistry& U) {
  // The two classes name each other, so one has to be mentioned before it is added: here
  // TCollection, as the type of the Collection property.
  U.AddClass<TCollectionItem>("TCollectionItem", "TPersistent")
      .AddProperty("Index", "Integer", &TCollectionItem::Index)
      .AddProperty("ID", "Integer", &TCollectionItem::ID)
      .AddProperty("Collection", "TCollection", &TCollectionItem::Collection);
  // Both update calls do nothing and keep no nesting count, so a script may call them unpaired
  // without any effect on the collection.
  const auto Update = [](TObject*, const TScriptClass&, const std::string&, TArgs) { return TValue(); };
  U.AddClass<TCollection>("TCollection", "TPersistent")
      .AddProperty("Count", "Integer", &TCollection::Count)
      .AddIndexedProperty(
          "Items", 1, "TCollectionItem",
          [](TObject& I, TArgs Index) { return ToScriptValue(As<TCollection>(&I).Items(Int32(Index[0]))); },
          [](TObject& I, TArgs Index, const TValue& V) {
            // Writing an element copies into the item that is already there through Assign. The
            // slot keeps its object and the count stays the same, so references to the item still
            // see it, now with the new contents.
            As<TCollection>(&I).Items(Int32(Index[0])).Assign(FromScriptValue<TPersistent*>(V));
          },
          true)
      .AddMethod("function Add: TCollectionItem",
                 [](TObject* I, const TScriptClass&, const std::string&, TArgs) {
                   // The new item goes back through ToScriptValue and not through TValue::Owned as
                   // in the constructors, because no unique_ptr is handed over here.
                   return ToScriptValue(As<TCollection>(I).Add());
                 })
      .AddMethod("function Insert(Index: Integer): TCollectionItem",
                 [](TObject* I, const TScriptClass&, const std::string&, TArgs A) {
                   return ToScriptValue(As<TCollection>(I).Insert(Int32(A[0])));
                 })
      .AddMethod("procedure Delete(Index: Integer)",
                 [](TObject* I, const TScriptClass&, const std::string&, TArgs A) {
                   As<TCollection>(I).Delete(Int32(A[0]));
                   return TValue();
                 })
      .AddMethod("procedure Clear",
                 [](TObject* I, const TScriptClass&, const std::string&, TArgs) {
                   As<TCollection>(I).Clear();
                   return TValue();
                 })
      .AddMethod("procedure BeginUpdate", Update)
      .AddMethod("procedure EndUpdate", Update);
}

void RegisterStringLists(TScriptRegistry& U) {
  // Adapts a short body taking the list and the arguments to the four-parameter form used for
  // methods, casting the instance on each call. Body is captured by value because the returned
  // lambda is kept by the registry after this function has ended.
  const auto Method = [](auto Body) {
    return [Body](TObject* I, const TScriptClass&, const std::string&, TArgs A) { return Body(As<TStrings>(I), A); };
  };
  // As with collections, these calls neither batch changes nor count nesting.
  const auto Update = [](TObject*, const TScriptClass&, const std::string&, TArgs) { return TValue(); };
  // Properties given only a getter, such as Count, Names and ValueFromIndex, have no way to be
  // written. Delimiter, QuoteChar and NameValueSeparator need lambdas because the C++ side holds a
  // single char while the script side works with a one-character string; StrictDelimiter needs no
  // such conversion and is bound directly as a field.
  U.AddClass<TStrings>("TStrings", "TPersistent")
      .AddProperty("Count", "Integer", &TStrings::Count)
      .AddProperty("Text", "string", &TStrings::Text, &TStrings::SetText)
      .AddProperty("CommaText", "string", &TStrings::CommaText, &TStrings::SetCommaText)
      .AddProperty("DelimitedText", "string", &TStrings::DelimitedText, &TStrings::SetDelimitedText)
      .AddProperty(
          "Delimiter", "Char", [](TObject& I, TArgs) { return TValue(std::string(1, As<TStrings>(&I).Delimiter)); },
          [](TObject& I, TArgs, const TValue& V) { As<TStrings>(&I).Delimiter = CharOf(V); })
      .AddProperty(
          "QuoteChar", "Char", [](TObject& I, TArgs) { return TValue(std::string(1, As<TStrings>(&I).QuoteChar)); },
          [](TObject& I, TArgs, const TValue& V) { As<TStrings>(&I).QuoteChar = CharOf(V); })
      .AddProperty(
          "NameValueSeparator", "Char",
          [](TObject& I, TArgs) { return TValue(std::string(1, As<TStrings>(&I).NameValueSeparator)); },
          [](TObject& I, TArgs, const TValue& V) { As<TStrings>(&I).NameValueSeparator = CharOf(V); })
      .AddField("StrictDelimiter", "Boolean", &TStrings::StrictDelimiter)
      .AddIndexedProperty(
          "Strings", 1, "string",
          [](TObject& I, TArgs Index) { return TValue(As<TStrings>(&I).Strings(Int32(Index[0]))); },
          [](TObject& I, TArgs Index, const TValue& V) { As<TStrings>(&I).SetStrings(Int32(Index[0]), V.AsString()); },
          true)
      .AddIndexedProperty("Names", 1, "string",
                          [](TObject& I, TArgs Index) { return TValue(As<TStrings>(&I).Names(Int32(Index[0]))); })
      .AddIndexedProperty("ValueFromIndex", 1, "string",
                          [](TObject& I, TArgs Index) { return TValue(As<TStrings>(&I).ValueFromIndex(Int32(Index[0]))); })
      .AddIndexedProperty(
          "Values", 1, "string", [](TObject& I, TArgs Index) { return TValue(As<TStrings>(&I).Values(Index[0].AsString())); },
          [](TObject& I, TArgs Index, const TValue& V) { As<TStrings>(&I).SetValues(Index[0].AsString(), V.AsString()); })
      .AddMethod("function Add(const S: string): Integer",
                 Method([](TStrings& L, TArgs A) { return TValue(int64_t{L.Add(A[0].Str())}); }))
      .AddMethod("procedure Append(const S: string)", Method([](TStrings& L, TArgs A) {
                   // Does the same as Add, but the index of the new line is dropped because a
                   // procedure returns nothing.
                   L.Add(A[0].Str());
                   return TValue();
                 }))
      .AddMethod("procedure Insert(Index: Integer; const S: string)", Method([](TStrings& L, TArgs A) {
                   L.Insert(Int32(A[0]), A[1].Str());
                   return TValue();
                 }))
      .AddMethod("procedure Delete(Index: Integer)", Method([](TStrings& L, TArgs A) {
                   L.Delete(Int32(A[0]));
                   return TValue();
                 }))
      .AddMethod("procedure Clear", Method([](TStrings& L, TArgs) {
                   L.Clear();
                   return TValue();
                 }))
      .AddMethod("procedure Exchange(Index1, Index2: Integer)", Method([](TStrings& L, TArgs A) {
                   L.Exchange(Int32(A[0]), Int32(A[1]));
                   return TValue();
                 }))
      .AddMethod("procedure Move(CurIndex, NewIndex: Integer)", Method([](TStrings& L, TArgs A) {
                   L.Move(Int32(A[0]), Int32(A[1]));
                   return TValue();
                 }))
      .AddMethod("function IndexOf(const S: string): Integer",
                 Method([](TStrings& L, TArgs A) { return TValue(int64_t{L.IndexOf(A[0].Str())}); }))
      .AddMethod("function IndexOfName(const Name: string): Integer",
                 Method([](TStrings& L, TArgs A) { return TValue(int64_t{L.IndexOfName(A[0].Str())}); }))
      .AddMethod("procedure AddStrings(Strings: TStrings)", Method([](TStrings& L, TArgs A) {
                   TStrings* Source = FromScriptValue<TStrings*>(A[0]);
                   // A nil source adds nothing and raises no error, unlike the stream methods
                   // below, which refuse nil.
                   if (Source != nullptr) L.AddStrings(*Source);
                   return TValue();
                 }))
      .AddMethod("procedure LoadFromFile(const FileName: string)", Method([](TStrings& L, TArgs A) {
                   L.LoadFromFile(A[0].Str());
                   return TValue();
                 }))
      .AddMethod("procedure SaveToFile(const FileName: string)", Method([](TStrings& L, TArgs A) {
                   L.SaveToFile(A[0].Str());
                   return TValue();
                 }))
      .AddMethod("procedure LoadFromStream(Stream: TStream)", Method([](TStrings& L, TArgs A) {
                   // The argument is checked before the list is touched, so a nil stream raises
                   // its error with the old lines still in place.
                   L.LoadFromStream(StreamArgument(A[0]));
                   return TValue();
                 }))
      .AddMethod("procedure SaveToStream(Stream: TStream)", Method([](TStrings& L, TArgs A) {
                   // The nil check runs before the call here too, so nothing is written when it
                   // fails.
                   L.SaveToStream(StreamArgument(A[0]));
                   return TValue();
                 }))
      .AddMethod("procedure BeginUpdate", Update)
      .AddMethod("procedure EndUpdate", Update);

  // The order must follow platform::TDuplicates, because the Duplicates property passes the plain
  // number across in both directions without translating it.
  U.AddEnum("TDuplicates", "dupIgnore, dupAccept, dupError");
  // The same adapter as Method, but casting to TStringList, for bodies that use members the
  // TStrings registration does not offer, such as Sort.
  const auto List = [](auto Body) {
    return [Body](TObject* I, const TScriptClass&, const std::string&, TArgs A) { return Body(As<TStringList>(I), A); };
  };
  U.AddClass<TStringList>("TStringList", "TStrings")
      .AddMethod("constructor Create",
                 [](TObject*, const TScriptClass& Class, const std::string&, TArgs) {
                   // Unlike the TObject constructor this one does not test the class name. The
                   // object built is a TStringList whichever class was asked for, so a descendant
                   // added with a C++ type of its own would need its own constructor.
                   return TValue::Owned(std::make_unique<TStringList>(), &Class);
                 })
      .AddProperty("Sorted", "Boolean", &TStringList::Sorted, &TStringList::SetSorted)
      .AddProperty("CaseSensitive", "Boolean", &TStringList::CaseSensitive, &TStringList::SetCaseSensitive)
      .AddProperty(
          "Duplicates", "TDuplicates", [](TObject& I, TArgs) { return TValue(int64_t{As<TStringList>(&I).Duplicates}); },
          [](TObject& I, TArgs, const TValue& V) {
            const int64_t D = V.AsInteger();
            // Tested on the 64-bit number before the cast to the enum. A number outside the range
            // raises ERangeError, and the property keeps its former value.
            if (D < platform::dupIgnore || D > platform::dupError) throw EScriptRuntimeError("Invalid value", "ERangeError");
            As<TStringList>(&I).Duplicates = static_cast<platform::TDuplicates>(D);
          })
      .AddMethod("procedure Sort", List([](TStringList& L, TArgs) {
                   L.Sort();
                   return TValue();
                 }));
}

// One C++ type stands behind the whole exception family, and what tells the script classes apart
// is the class stored with each value. A new script exception therefore needs only a name and a
// parent, not a C++ class.
void RegisterExceptions(TScriptRegistry& U) {
  // Class is the class the script named, so EConvertError.Create('x') yields a TScriptException
  // with the message x, recorded as an EConvertError.
  const auto Create = [](TObject*, const TScriptClass& Class, const std::string&, TArgs A) {
    return TValue::Owned(std::make_unique<TScriptException>(A[0].AsString()), &Class);
  };
  const auto CreateFmt = [](TObject*, const TScriptClass& Class, const std::string&, TArgs A) {
    // The text is formatted once, at creation, so Message holds the finished string and the
    // arguments are not kept.
    return TValue::Owned(std::make_unique<TScriptException>(FormatValues(A[0].AsString(), A[1])), &Class);
  };
  U.AddClass<TScriptException>("Exception", "TObject")
      .AddMethod("constructor Create(const Msg: string)", Create)
      .AddMethod("constructor CreateFmt(const Msg: string; const Args: array of const)", CreateFmt)
      .AddField("Message", "string", &TScriptException::Message);
  // The classes of the errors that the interpreter and the library raise, for "on E: ... do".
  static constexpr std::pair<const char*, const char*> Descendants[] = {
      {"EAbort", "Exception"},         {"EConvertError", "Exception"},   {"EVariantError", "Exception"},
      {"EListError", "Exception"},     {"ERangeError", "Exception"},     {"EDivByZero", "Exception"},
      {"EZeroDivide", "Exception"},    {"EInvalidOp", "Exception"},      {"EInvalidCast", "Exception"},
      {"EAccessViolation", "Exception"}, {"EOutOfMemory", "Exception"},  {"EScriptError", "Exception"},
      {"EStreamError", "Exception"},   {"EFOpenError", "EStreamError"}, {"EReadError", "EStreamError"},
      {"EWriteError", "EStreamError"}};
  // The table lists parents before their children: EStreamError stands ahead of EFOpenError,
  // EReadError and EWriteError, and a handler for it covers those three too. No members are added,
  // so the constructors and Message come from Exception. The names raised above, such as
  // ERangeError and EScriptError, are matched by their text and must be spelled the same here.
  for (const auto& [Name, Parent] : Descendants) U.AddClass(Name, Parent);
}

}  // namespace

// RegisterObject comes first because it adds TObject and TPersistent, which the other three
// functions name as parents. Within those functions a parent is likewise added before its
// descendants.
void RegisterClasses(TScriptRegistry& U) {
  RegisterObject(U);
  RegisterCollections(U);
  RegisterStringLists(U);
  RegisterExceptions(U);
}

}  // namespace corvane::script::library
