/*
 * Keeps the process's one crash client pointer in an atomic, without owning it; the latest
 * registration wins.
 */
#include "common/crash_client_access.h"

#include <atomic>

namespace brivanel {
namespace {
std::atomic<CrashClientAccess*> g_access{nullptr};
}  // namespace

void SetCrashClientAccess(CrashClientAccess* access) { g_access.store(access); }

CrashClientAccess* GetCrashClientAccess() { return g_access.load(); }

}  // namespace brivanel
