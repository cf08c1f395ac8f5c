/*
 * Ties a start-up snapshot to the build that can read it. An identity gathers the V8 version, the
 * flags, a hash of the engine script and a hash of the native-function names; the writer puts it
 * in a text header before the blob, and the check parses that header, compares it with an expected
 * identity and hands back the blob or the first difference. Writer and check must agree on field
 * order and number format. The function table is built once and supplies both the addresses given
 * to V8 and the hash that guards their order.
 */
#include "platform/content/renderer/document_engine_snapshot.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/content/renderer/document_engine_internal.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/message_port.h"
#include "platform/content/renderer/page_natives.h"

// The embedded snapshot (page_snapshot_blob.cc), where the executable has it.
extern "C" const char brivanel_page_snapshot_start[] __attribute__((weak));
extern "C" const char brivanel_page_snapshot_end[] __attribute__((weak));

namespace platform::content {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Fills from the last digit backwards and keeps leading zeros, so the width is fixed at 16: 0x1f
// gives 000000000000001f.
std::string Hex(uint64_t value) {
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kHex[value & 0xf];
  return out;
}

// `addresses` ends with a zero that `size` leaves out, so it holds size + 1 elements.
struct ReferenceTable {
  std::vector<intptr_t> addresses;
  uint64_t hash = 0;
  uint32_t size = 0;
};

// Built on first use and never freed, so the pointer PageExternalReferences returns stays valid
// for the whole process.
const ReferenceTable& References() {
  static const ReferenceTable* table = [] {
    std::vector<NativeReference> list;
    // The order of these two calls is part of the table: swapping them moves every index the blob
    // refers to, and changes the hash.
    AppendPageNativesReferences(&list);
    AppendDocumentEngineReferences(&list);
    auto* made = new ReferenceTable();
    std::string names;
    for (const NativeReference& reference : list) {
      made->addresses.push_back(reference.address);
      names.append(reference.name);
      // The separator keeps name boundaries in the hash, so "ab", "c" and "a", "bc" differ.
      // Addresses stay out of it because they can change from one run to the next.
      names.push_back('\n');
    }
    made->addresses.push_back(0);
    made->hash = PageSnapshotHash(names);
    made->size = static_cast<uint32_t>(list.size());
    return made;
  }();
  return *table;
}

// One header line: its key, a space, the value.
bool ReadLine(std::string_view* rest, std::string_view key, std::string_view* value) {
  const size_t end = rest->find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view line = rest->substr(0, end);
  *rest = rest->substr(end + 1);
  // The line is already consumed when this fails, so a mismatch cannot be retried with another
  // key. An empty value passes as long as the space is there.
  if (line.size() < key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != ' ')
    return false;
  *value = line.substr(key.size() + 1);
  return true;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number* out, int base = 10) {
  // The whole text must be the number: "12x", a leading space or a value too large for Number all
  // fail.
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

uint64_t PageSnapshotHash(std::string_view bytes) {
  // FNV-1a over 8-byte words, then the tail: the renderer hashes the 1 MB
  // bundle on every start, so a byte at a time would cost too much.
  constexpr uint64_t kPrime = 0x100000001b3ULL;
  uint64_t hash = 0xcbf29ce484222325ULL;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    // Copied because the bytes need not be aligned. The word takes the machine's byte order, so a
    // hash compares only between machines of the same order.
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * kPrime;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * kPrime;
  // The length separates inputs the loops cannot: on a little-endian machine "A" alone and "A"
  // followed by seven zero bytes reach the same value, then differ by 1 against 8.
  return hash ^ bytes.size();
}

PageSnapshotIdentity CurrentPageSnapshotIdentity() {
  PageSnapshotIdentity identity;
  identity.v8_version = v8::V8::GetVersion();
  identity.v8_flags = std::string(kRendererV8Flags);
  identity.bundle_hash = PageSnapshotHash(engine_internal::EngineScript());
  identity.table_hash = References().hash;
  identity.table_size = References().size;
  return identity;
}

std::string_view EmbeddedPageSnapshot() {
  // Tests addresses, not contents: a weak symbol that nothing defines has a null address.
  if (!&brivanel_page_snapshot_start || !&brivanel_page_snapshot_end) return {};
  return std::string_view(brivanel_page_snapshot_start,
                          static_cast<size_t>(brivanel_page_snapshot_end - brivanel_page_snapshot_start));
}

const intptr_t* PageExternalReferences() { return References().addresses.data(); }

std::string WritePageSnapshotHeader(const PageSnapshotIdentity& identity, size_t blob_size) {
  std::string header(kPageSnapshotMagic);
  header += "\nv8 " + identity.v8_version;
  header += "\nflags " + identity.v8_flags;
  header += "\nbundle " + Hex(identity.bundle_hash);
  header += "\ntable " + Hex(identity.table_hash) + " " + std::to_string(identity.table_size);
  header += "\nblob " + std::to_string(blob_size);
  // Padded with spaces to a multiple of 16 before the blank line that ends
  // it, so that the blob keeps the alignment of the whole.
  header += "\n";
  while ((header.size() + 1) % 16 != 0) header.insert(header.size() - 1, " ");
  // For a header of 90 characters the loop adds five spaces, and this newline makes it 96. The
  // spaces land at the end of the blob line, where CheckPageSnapshot strips them before parsing.
  header += "\n";
  return header;
}

PageSnapshotCheck CheckPageSnapshot(std::string_view file, const PageSnapshotIdentity& expected) {
  PageSnapshotCheck check;
  auto refuse = [&](std::string_view reason, std::string detail = {}) {
    check.refusal = std::string(reason);
    if (!detail.empty()) check.refusal += " (" + detail + ")";
    return check;
  };
  // The first blank line ends the header, so the same two bytes inside the blob do not matter.
  const size_t end = file.find("\n\n");
  std::string_view rest = file;
  // Including the newline rejects a magic line that merely begins alike, such as one ending in 12
  // instead of 1.
  if (rest.substr(0, kPageSnapshotMagic.size() + 1) != std::string(kPageSnapshotMagic) + "\n")
    return refuse(kSnapshotNotOurs);
  if (end == std::string_view::npos) return refuse(kSnapshotTruncated, "no end of header");
  // Keeps the last field's newline, which ReadLine needs to find its end. If the blank line
  // directly follows the magic, the length is 0 and the first ReadLine fails.
  rest = file.substr(kPageSnapshotMagic.size() + 1, end + 1 - (kPageSnapshotMagic.size() + 1));
  std::string_view version, flags, bundle, table, blob;
  if (!ReadLine(&rest, "v8", &version) || !ReadLine(&rest, "flags", &flags) ||
      !ReadLine(&rest, "bundle", &bundle) || !ReadLine(&rest, "table", &table) ||
      !ReadLine(&rest, "blob", &blob))
    return refuse(kSnapshotNotOurs, "its header does not read");
  while (!blob.empty() && blob.back() == ' ') blob.remove_suffix(1);
  uint64_t bundle_hash = 0, table_hash = 0, blob_size = 0;
  uint32_t table_size = 0;
  const size_t space = table.find(' ');
  if (!ParseNumber(bundle, &bundle_hash, 16) || space == std::string_view::npos ||
      !ParseNumber(table.substr(0, space), &table_hash, 16) ||
      !ParseNumber(table.substr(space + 1), &table_size) || !ParseNumber(blob, &blob_size))
    return refuse(kSnapshotNotOurs, "its header does not read");
  if (version != expected.v8_version)
    return refuse(kSnapshotOtherVersion, std::string(version) + ", this is " + expected.v8_version);
  if (flags != expected.v8_flags)
    return refuse(kSnapshotOtherFlags, Quoted(flags) + ", the renderer's are " + Quoted(expected.v8_flags));
  if (bundle_hash != expected.bundle_hash) return refuse(kSnapshotOtherBundle);
  // Tables of equal length can still differ in a name or in order; the message then shows the same
  // count twice.
  if (table_hash != expected.table_hash || table_size != expected.table_size)
    return refuse(kSnapshotOtherTable, std::to_string(table_size) + " functions, this build has " +
                                           std::to_string(expected.table_size));
  const std::string_view body = file.substr(end + 2);
  // The size must match exactly, so extra bytes are refused too. With 90 bytes left of a promised
  // 100 the refusal reads: truncated (90 of 100 bytes).
  if (body.size() != blob_size)
    return refuse(kSnapshotTruncated,
                  std::to_string(body.size()) + " of " + std::to_string(blob_size) + " bytes");
  // A view into `file`, not a copy, so the caller must keep the file's bytes while it uses the
  // blob.
  check.blob = body;
  return check;
}

}  // namespace platform::content
