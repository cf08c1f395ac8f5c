/*
 * Bridges script functions to an IndexedDBHost: a native converts its V8 arguments, makes at most
 * one host call and turns the answer into numbers, strings and arrays. The functions share one
 * External with the address of a host pointer, read anew on each call, so the host can change or
 * go away without rebuilding them. Natives with a result set the refusal, null or false, first and
 * replace it only after the host call, so an early return is already an answer. Names, schemas and
 * stored data travel as UTF-16, the leading key argument as UTF-8.
 */
#include "platform/content/renderer/indexed_db_natives.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/content/renderer/document_engine.h"

namespace platform::content {
namespace {

IndexedDBHost* HostOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The External holds the address of the caller's pointer, not the host itself. That pointer
  // variable must outlive the functions, and its value may be null, which is why the callers test
  // the result.
  return *static_cast<IndexedDBHost* const*>(info.Data().As<v8::External>()->Value());
}

std::u16string Arg16(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::String> text;
  // A value that is no string is converted, which can run an object's own toString. A missing
  // argument and a failed conversion both give an empty string.
  if (i >= info.Length() || !info[i]->ToString(isolate->GetCurrentContext()).ToLocal(&text))
    return {};
  // Length counts UTF-16 units, so the buffer fits exactly and no terminator may be written. Units
  // are copied as they are, which keeps a lone surrogate intact.
  std::u16string out(static_cast<size_t>(text->Length()), u'\0');
  text->Write(isolate, reinterpret_cast<uint16_t*>(out.data()), 0, text->Length(),
              v8::String::NO_NULL_TERMINATION);
  return out;
}

std::string Arg(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::String> text;
  if (i >= info.Length() || !info[i]->ToString(isolate->GetCurrentContext()).ToLocal(&text))
    return {};
  // The size is measured in UTF-8 bytes first. A lone surrogate is written as the replacement
  // character, which takes the same three bytes that were counted for it.
  std::string out(static_cast<size_t>(text->Utf8Length(isolate)), '\0');
  text->WriteUtf8(isolate, out.data(), static_cast<int>(out.size()), nullptr,
                  v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
  return out;
}

v8::Local<v8::String> Str16(v8::Isolate* isolate, const std::u16string& text) {
  // The length is passed explicitly, so text with embedded null units comes through whole.
  return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(text.data()),
                                    v8::NewStringType::kNormal, static_cast<int>(text.size()))
      .ToLocalChecked();
}

v8::Local<v8::Array> Array16(v8::Isolate* isolate, const std::vector<std::u16string>& items) {
  std::vector<v8::Local<v8::Value>> values;
  values.reserve(items.size());
  for (const std::u16string& item : items) values.push_back(Str16(isolate, item));
  return v8::Array::New(isolate, values.data(), values.size());
}

v8::Local<v8::Value> Number(v8::Isolate* isolate, int64_t value) {
  // A double holds integers exactly up to 2^53, which covers the whole range that IdArg and
  // VersionArg accept on the way back.
  return v8::Number::New(isolate, static_cast<double>(value));
}

// The strings of a page array, as they are; false when it is not an array
// of strings.
bool Strings16(v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<std::u16string>* out) {
  if (!value->IsArray()) return false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = value.As<v8::Array>();
  out->reserve(list->Length());
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> entry;
    // Entries are not converted: a number or a hole in the array refuses the whole list, as does a
    // getter that throws. `out` may then be partly filled, so a caller must discard it on false.
    if (!list->Get(context, i).ToLocal(&entry) || !entry->IsString()) return false;
    v8::Local<v8::String> text = entry.As<v8::String>();
    std::u16string s(static_cast<size_t>(text->Length()), u'\0');
    text->Write(isolate, reinterpret_cast<uint16_t*>(s.data()), 0, text->Length(),
                v8::String::NO_NULL_TERMINATION);
    out->push_back(std::move(s));
  }
  return true;
}

// An id the page engine passes back (a positive safe integer), else 0.
int64_t IdArg(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
  if (info.Length() <= i || !info[i]->IsNumber()) return 0;
  const double v = info[i].As<v8::Number>()->Value();
  // The range is tested before the cast, since casting NaN or a double outside int64_t is
  // undefined; NaN already fails the first comparison. 1.5 casts to 1, differs from it and gives
  // 0.
  return v >= 1 && v <= 9007199254740991.0 && v == static_cast<double>(static_cast<int64_t>(v))
             ? static_cast<int64_t>(v)
             : 0;
}

// A version: a non-negative safe integer, else -1.
int64_t VersionArg(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
  if (info.Length() <= i || !info[i]->IsNumber()) return -1;
  const double v = info[i].As<v8::Number>()->Value();
  // Zero is a version callers may pass, so the refusal has to be -1 here, where IdArg can use 0.
  return v >= 0 && v <= 9007199254740991.0 && v == static_cast<double>(static_cast<int64_t>(v))
             ? static_cast<int64_t>(v)
             : -1;
}

// idbOpen(key, name) -> [version, schema, stores, keys, values] (version
// 0: no such database), or null when the browser gave no answer.
void Open(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetNull();
  IndexedDBHost* host = HostOf(info);
  if (!host || info.Length() < 2) return;
  IndexedDBHost::StoredIndexedDB db;
  // Stores, keys and values are parallel: index i of each describes one record. Lists of unequal
  // length would make the script pair the wrong items, so they count as no answer.
  if (!host->OpenIndexedDB(Arg(info, 0), Arg16(info, 1), &db) ||
      db.stores.size() != db.keys.size() || db.keys.size() != db.values.size())
    return;
  // When the database was not found the version is reported as 0, whatever `db.version` holds.
  v8::Local<v8::Value> parts[] = {Number(isolate, db.found ? db.version : 0), Str16(isolate, db.schema),
                                  Array16(isolate, db.stores), Array16(isolate, db.keys),
                                  Array16(isolate, db.values)};
  info.GetReturnValue().Set(v8::Array::New(isolate, parts, std::size(parts)));
}

// idbCommit(key, name, version, whole, schema, cleared, stores, keys,
// values, removedStores, removedKeys) -> [generation before, after] once
// written, else false.
void Commit(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().Set(false);
  IndexedDBHost* host = HostOf(info);
  if (!host || info.Length() < 11) return;
  IndexedDBHost::IndexedDBChanges changes;
  changes.version = VersionArg(info, 2);
  // Only the boolean true counts; a truthy value such as 1 leaves `whole` false.
  changes.whole = info[3]->IsTrue();
  changes.schema = Arg16(info, 4);
  // The test below 1 catches both version 0 and the -1 of an unusable argument. The lists are read
  // in argument order up to the first bad one; the half-filled `changes` is local and goes away
  // with the return.
  if (changes.version < 1 || !Strings16(isolate, info[5], &changes.cleared) ||
      !Strings16(isolate, info[6], &changes.stores) || !Strings16(isolate, info[7], &changes.keys) ||
      !Strings16(isolate, info[8], &changes.values) ||
      !Strings16(isolate, info[9], &changes.removed_stores) ||
      !Strings16(isolate, info[10], &changes.removed_keys))
    return;
  std::pair<int64_t, int64_t> generations;
  // `changes` is moved into the call and must not be used after it; `generations` is read only
  // when the host reports success.
  if (!host->CommitIndexedDB(Arg(info, 0), Arg16(info, 1), std::move(changes), &generations)) return;
  v8::Local<v8::Value> parts[] = {Number(isolate, generations.first), Number(isolate, generations.second)};
  info.GetReturnValue().Set(v8::Array::New(isolate, parts, std::size(parts)));
}

// idbDelete(key, name) -> the host's own true or false; false as well without a host or with fewer
// than two arguments.
void Delete(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(false);
  IndexedDBHost* host = HostOf(info);
  if (!host || info.Length() < 2) return;
  info.GetReturnValue().Set(host->DeleteIndexedDB(Arg(info, 0), Arg16(info, 1)));
}

// idbTurn(key, name) -> [ticket, granted] or null.
void Turn(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetNull();
  IndexedDBHost* host = HostOf(info);
  if (!host || info.Length() < 2) return;
  int64_t ticket = 0;
  bool granted = false;
  // A turn not yet granted is no failure: the script gets, for example, [7, false] and holds
  // ticket 7, which it can hand to idbRelease. Null means that there is no ticket at all.
  if (!host->AcquireIndexedDBTurn(Arg(info, 0), Arg16(info, 1), &ticket, &granted)) return;
  v8::Local<v8::Value> parts[] = {Number(isolate, ticket), v8::Boolean::New(isolate, granted)};
  info.GetReturnValue().Set(v8::Array::New(isolate, parts, std::size(parts)));
}

// idbRelease(ticket).
void Release(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // IdArg covers a missing or malformed ticket by giving 0, so the host sees only positive
  // tickets. The script gets no result either way.
  if (IndexedDBHost* host = HostOf(info); host && IdArg(info, 0)) host->ReleaseIndexedDBTurn(IdArg(info, 0));
}

// idbConnect(connect, key, name) -> [connection (0: none asked), peers]
// or null.
void Connect(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetNull();
  IndexedDBHost* host = HostOf(info);
  if (!host || info.Length() < 3) return;
  int64_t connection = 0;
  std::vector<int64_t> peers;
  // The call is made whether or not `connect` is true, so a script can ask for the peers alone.
  // `connection` starts at 0 and stays so unless the host sets it.
  if (!host->ConnectIndexedDB(info[0]->IsTrue(), Arg(info, 1), Arg16(info, 2), &connection, &peers))
    return;
  std::vector<v8::Local<v8::Value>> ids;
  for (int64_t id : peers) ids.push_back(Number(isolate, id));
  // With no peers the second part is an empty array, not null, so the script can loop over it
  // without a test.
  v8::Local<v8::Value> parts[] = {Number(isolate, connection),
                                  v8::Array::New(isolate, ids.data(), ids.size())};
  info.GetReturnValue().Set(v8::Array::New(isolate, parts, std::size(parts)));
}

// idbChanged(closed, connection).
void Changed(const v8::FunctionCallbackInfo<v8::Value>& info) {
  IndexedDBHost* host = HostOf(info);
  // The flag comes before the id in the arguments, and an id of 0 is dropped without a call.
  if (host && info.Length() >= 2 && IdArg(info, 1))
    host->IndexedDBConnectionChanged(info[0]->IsTrue(), IdArg(info, 1));
}

// idbVersionChange(key, name, connection, oldVersion, newVersion (0: none)).
void VersionChange(const v8::FunctionCallbackInfo<v8::Value>& info) {
  IndexedDBHost* host = HostOf(info);
  // The connection must be a real id, but 0 passes for either version: an old version of 3 with a
  // new one of 0 is accepted, while -1 from a malformed argument is not.
  if (!host || info.Length() < 5 || !IdArg(info, 2) || VersionArg(info, 3) < 0 ||
      VersionArg(info, 4) < 0)
    return;
  host->SendIndexedDBVersionChange(Arg(info, 0), Arg16(info, 1), IdArg(info, 2), VersionArg(info, 3),
                                   VersionArg(info, 4));
}

// idbRefresh(key, name, generation) -> [generation, version, whole, found,
// schema, kinds, stores, keys, values] or null.
void Refresh(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetNull();
  IndexedDBHost* host = HostOf(info);
  if (!host || info.Length() < 3) return;
  IndexedDBHost::IndexedDBRefresh r;
  // A missing or malformed generation becomes 0 and the call still goes ahead, unlike the ids of
  // the other natives. `kinds` holds one UTF-16 unit per record, so three changed records need a
  // length of 3; that is checked only when the answer is not whole.
  if (!host->RefreshIndexedDB(Arg(info, 0), Arg16(info, 1), IdArg(info, 2), &r) ||
      r.stores.size() != r.keys.size() || r.keys.size() != r.values.size() ||
      (!r.whole && r.kinds.size() != r.stores.size()))
    return;
  v8::Local<v8::Value> parts[] = {
      Number(isolate, r.generation), Number(isolate, r.version), v8::Boolean::New(isolate, r.whole),
      v8::Boolean::New(isolate, r.found), Str16(isolate, r.schema), Str16(isolate, r.kinds),
      Array16(isolate, r.stores), Array16(isolate, r.keys), Array16(isolate, r.values)};
  info.GetReturnValue().Set(v8::Array::New(isolate, parts, std::size(parts)));
}

// idbList(key) -> [[name, version], ...] or null.
void List(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  info.GetReturnValue().SetNull();
  IndexedDBHost* host = HostOf(info);
  if (!host || info.Length() < 1) return;
  std::vector<std::pair<std::u16string, int64_t>> found;
  if (!host->ListIndexedDB(Arg(info, 0), &found)) return;
  // Rows keep the host's order. An empty list gives an empty array, which the script can tell from
  // the null of a failed call.
  std::vector<v8::Local<v8::Value>> rows;
  for (const auto& [name, version] : found) {
    v8::Local<v8::Value> row[] = {Str16(isolate, name), Number(isolate, version)};
    rows.push_back(v8::Array::New(isolate, row, std::size(row)));
  }
  info.GetReturnValue().Set(v8::Array::New(isolate, rows.data(), rows.size()));
}

}  // namespace

bool AddIndexedDBNatives(v8::Isolate* isolate, v8::Local<v8::Context> context,
                         v8::Local<v8::Object> native, IndexedDBHost* const* host) {
  const struct {
    const char* name;
    v8::FunctionCallback callback;
  } natives[] = {
      {"idbOpen", &Open},       {"idbCommit", &Commit},   {"idbDelete", &Delete},
      {"idbTurn", &Turn},       {"idbRelease", &Release}, {"idbConnect", &Connect},
      {"idbChanged", &Changed}, {"idbVersionChange", &VersionChange},
      {"idbRefresh", &Refresh}, {"idbList", &List},
  };
  // External takes a plain void pointer, hence the cast; HostOf reads it back as const, so the
  // natives do not write the caller's pointer.
  v8::Local<v8::External> data =
      v8::External::New(isolate, const_cast<IndexedDBHost**>(host));
  for (const auto& [name, callback] : natives) {
    v8::Local<v8::Function> function;
    // The first function that cannot be made or set ends the loop with false. Those added before
    // it stay on `native`, so a caller that gets false has a partly filled object. A Set that
    // throws yields nothing, which FromMaybe counts as failure.
    if (!v8::Function::New(context, callback, data).ToLocal(&function) ||
        !native->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(), function)
             .FromMaybe(false))
      return false;
  }
  return true;
}

}  // namespace platform::content
