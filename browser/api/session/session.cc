#include "browser/api/session/session.h"

#include "browser/names.h"
#include "browser/session_context.h"

namespace brivanel {

SessionContext* Session::ForPartition(const std::string& partition,
                                      platform::base::Value::Dict options) {
  if (partition.starts_with(kPersistentPartitionPrefix))
    return SessionContext::FromPartition(partition.substr(kPersistentPartitionPrefix.size()),
                                         /*in_memory=*/false, std::move(options));
  return SessionContext::FromPartition(partition, !partition.empty(), std::move(options));
}

}  // namespace brivanel
