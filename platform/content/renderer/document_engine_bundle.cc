// The engine script and its code cache, built with the binary and embedded
// as read-only data.
#include "platform/content/renderer/document_engine_internal.h"

#ifndef DOCUMENT_ENGINE_SCRIPT_PATH
#error "the build names the bundled engine script"
#endif

// Each .incbin copies a file's bytes as they are between a start and an end label, with no
// terminating NUL. The end label precedes the .balign padding, so a 21-byte script measures 21
// although the next blob starts at offset 32. Without .previous, whatever the compiler emits next
// would land in .rodata.
__asm__(".section .rodata\n"
        ".balign 16\n"
        "brivanel_engine_script_start:\n"
        ".incbin \"" DOCUMENT_ENGINE_SCRIPT_PATH "\"\n"
        "brivanel_engine_script_end:\n"
        ".balign 16\n"
        "brivanel_engine_cache_start:\n"
        ".incbin \"" DOCUMENT_ENGINE_CACHE_PATH "\"\n"
        "brivanel_engine_cache_end:\n"
        ".balign 16\n"
        "brivanel_worker_scope_start:\n"
        ".incbin \"" WORKER_SCOPE_SCRIPT_PATH "\"\n"
        "brivanel_worker_scope_end:\n"
        ".previous\n");

// C linkage keeps these names unmangled so that they match the labels, which have no .globl and so
// resolve only within this object file.
extern "C" const char brivanel_engine_script_start[];
extern "C" const char brivanel_engine_script_end[];
extern "C" const char brivanel_engine_cache_start[];
extern "C" const char brivanel_engine_cache_end[];
extern "C" const char brivanel_worker_scope_start[];
extern "C" const char brivanel_worker_scope_end[];

namespace platform::content::engine_internal {

// The view points into the binary's own data, so it stays valid without an owner; use its size,
// never strlen.
std::string_view EngineScript() {
  return std::string_view(brivanel_engine_script_start,
                          static_cast<size_t>(brivanel_engine_script_end - brivanel_engine_script_start));
}

// An empty cache file puts both labels at one address, giving an empty view.
std::string_view EngineCodeCache() {
  return std::string_view(brivanel_engine_cache_start,
                          static_cast<size_t>(brivanel_engine_cache_end - brivanel_engine_cache_start));
}

std::string_view WorkerScopeScript() {
  return std::string_view(brivanel_worker_scope_start,
                          static_cast<size_t>(brivanel_worker_scope_end - brivanel_worker_scope_start));
}

}  // namespace platform::content::engine_internal
