// Feeds arbitrary bytes to the archive reader as a whole archive file: the
// header framing, the JSON header and every lookup on it must answer or
// fail cleanly, never crash, hang or allocate more than the file holds, and
// every entry a lookup accepts must lie inside the file.
//
//   make fuzz-smoke          (a bounded run, as `make test` does)
//   build-fuzz/fuzz/vesk_header_fuzzer CORPUS_DIR -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/archive/vesk_format.h"
#include "platform/base/logging.h"

namespace {

using brivanel::VeskEntryKind;
using brivanel::VeskFileInfo;
using brivanel::vesk::HeaderTree;

// Guards against a walk that visits too much of a wide or deep tree.
constexpr size_t kMaxVisits = 512;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Probe(const HeaderTree& tree, const std::string& path, uint64_t file_length) {
  VeskFileInfo info;
  std::vector<std::string> resolved;
  if (tree.GetFileInfo(path, &info, &resolved)) {
    if (!info.unpacked) {
      Check(info.offset <= file_length && info.size <= file_length - info.offset);
    }
    for (const std::string& component : resolved) {
      Check(brivanel::vesk::IsValidEntryName(component));
    }
  }
  VeskEntryKind kind;
  tree.Stat(path, &kind, &info);
  std::string target;
  if (tree.Realpath(path, &target) && target != path) {
    tree.GetFileInfo(target, &info);
  }
}

void Walk(const HeaderTree& tree, const std::string& path, uint64_t file_length, size_t* visits) {
  if (++*visits > kMaxVisits) return;
  Probe(tree, path, file_length);
  std::vector<std::string> names;
  if (!tree.ReadDirectory(path, &names)) return;
  for (const std::string& name : names) {
    if (*visits > kMaxVisits) return;
    Walk(tree, path.empty() ? name : path + "/" + name, file_length, visits);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::base::SetMinLogLevel(platform::base::LOG_FATAL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  std::optional<uint32_t> pickle_length = brivanel::vesk::ParseSizePickle(file);
  if (!pickle_length) return 0;
  // As the reader does: the header must fit in the file before it is read.
  if (*pickle_length > size - brivanel::vesk::kSizePickleLength) return 0;
  std::optional<std::string_view> header = brivanel::vesk::ParseHeaderPickle(
      file.subspan(brivanel::vesk::kSizePickleLength, *pickle_length));
  if (!header) return 0;
  Check(header->data() >= reinterpret_cast<const char*>(data) &&
        header->data() + header->size() <= reinterpret_cast<const char*>(data) + size);
  auto root = HeaderTree::ParseJson(*header);
  if (!root) return 0;
  HeaderTree tree(std::move(*root), uint64_t{*pickle_length} + brivanel::vesk::kSizePickleLength,
                  size, false);
  size_t visits = 0;
  Walk(tree, "", size, &visits);
  for (const char* path : {"a", "a/b", "a\\b", "\\a\\b", "a//b", "a/", "..", "./a", "a/../b"}) {
    Probe(tree, path, size);
  }
  return 0;
}
