// The script face of a request-body element whose bytes sit behind a data
// pipe getter: request dictionaries show it under the element's dataPipe
// key, with its id under blobUUID, and script reads the whole body once by
// that id. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "platform/net/data_pipe_getter.h"
#include "platform/net/resource_request_body.h"

namespace brivanel {

class PipeHandleHolder : public PlatformWrappable<PipeHandleHolder> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The wrapper of a new holder of `element`'s getter, and its id.
  static v8::Local<v8::Object> Create(v8::Isolate* isolate,
                                      const platform::net::DataElement& element, std::string* id);
  // The holder known by `id` while its wrapper lives; null otherwise.
  static PipeHandleHolder* FromId(const std::string& id);
  // Makes request dictionaries show data-pipe elements through holders.
  static void InstallElementWrapper();

  const char* GetTypeName() override;
  const std::string& id() const { return id_; }

  // The whole body in one buffer; rejected when the getter is gone (a
  // second read) or the body cannot be read whole.
  v8::Local<v8::Promise> ReadAll(v8::Isolate* isolate);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit PipeHandleHolder(std::shared_ptr<platform::net::DataPipeGetter> getter);
  ~PipeHandleHolder() override;

  std::string id_;
  std::shared_ptr<platform::net::DataPipeGetter> getter_;
};

}  // namespace brivanel
