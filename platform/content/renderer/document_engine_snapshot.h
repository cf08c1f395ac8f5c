// The start-up snapshot of a renderer's main worlds: a document context with
// the page natives installed and the engine script already run, made at
// build time and embedded into the executable. A renderer whose isolate
// comes from it deserialises each main world instead of running the bundle.
//
// A snapshot file is a short text header, then V8's blob. The header names
// what V8 cannot check for itself before it aborts on a blob it cannot read:
// the V8 version and flags, the engine bundle and the table of native
// functions the blob refers to by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <v8.h>

namespace platform::content {

struct PageSnapshotIdentity {
  std::string v8_version;
  std::string v8_flags;
  uint64_t bundle_hash = 0;
  uint64_t table_hash = 0;
  uint32_t table_size = 0;
};

// This build's: the V8 it links, the renderer's flags, the embedded bundle
// and its native-function table.
PageSnapshotIdentity CurrentPageSnapshotIdentity();
// A fast 64-bit hash of `bytes`, the one the header's hashes use.
uint64_t PageSnapshotHash(std::string_view bytes);
// The header for a blob of `blob_size` bytes; its length is a multiple of
// 16, so that the blob after it stays aligned.
std::string WritePageSnapshotHeader(const PageSnapshotIdentity& identity, size_t blob_size);

// The snapshot file built into the executable; empty in one that does not
// embed it (a tool, most tests), which then starts pages from the bundle.
std::string_view EmbeddedPageSnapshot();

struct PageSnapshotCheck {
  // Empty when the header matches `expected`; else what differs, worded
  // for the renderer's log line.
  std::string refusal;
  // The blob after the header (when accepted).
  std::string_view blob;
  bool accepted() const { return refusal.empty(); }
};
// Reads the header of `file` against `expected`. V8's own check of the
// blob is the caller's (StartupData::IsValid), once this one accepted.
PageSnapshotCheck CheckPageSnapshot(std::string_view file, const PageSnapshotIdentity& expected);

// Every native callback the snapshot's objects and templates refer to (the
// page natives, message ports, the window overlay, the window's access
// checks), null-terminated as V8 takes it. Its order is the snapshot's
// format: the table hash covers its names.
const intptr_t* PageExternalReferences();
struct NativeReference;
// The document engine's share of that table (the window's access checks).
void AppendDocumentEngineReferences(std::vector<NativeReference>* out);

// At build time, in the creator's isolate: adds the document context (the
// page natives installed with no host, the engine script run, its exports
// kept) and the templates the renderer takes back. False with `error` set
// when the context would carry state of its own (timers, pending jobs) or
// the script fails. `use_code_cache`: the script compiles from the engine's
// code cache, which must then be accepted (it is made with the renderer's
// flags, and so must the snapshot be).
bool AddPageSnapshotContext(v8::SnapshotCreator* creator, bool use_code_cache, std::string* error);

// In a renderer whose isolate came from the snapshot, once, before the
// first document: takes the templates back, and from then on every
// document context of `isolate` is deserialised from the snapshot.
void UsePageSnapshot(v8::Isolate* isolate);
bool UsesPageSnapshot(v8::Isolate* isolate);

}  // namespace platform::content
