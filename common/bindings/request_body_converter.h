// Request bodies as arrays of upload elements, and a resource request as
// the dictionary a custom-protocol handler receives.
//
// Elements for script, by kind (keys in this order):
//   bytes:      {type: "rawData", bytes: Buffer (a copy)}
//   data pipe:  {type: "blob", blobUUID, dataPipe} from the layer that can
//               read such pipes (SetDataPipeElementWrapper); {type} alone
//               until one is set
//   streamed:   {type: "stream", body: an UploadDataPipeReader}
//   file:       {type: "file", file, filePath, offset, length,
//               modificationTime (seconds since 1970; 0 = not checked)}
// A file's offset and length are exact numbers (length -1: to the end of
// the file), not parts of them.
//
// From script only "rawData" and "file" elements are read; other types are
// skipped, so a body with pipe elements does not survive a round trip.
#pragma once

#include <memory>
#include <string>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "platform/net/resource_request.h"
#include "platform/net/resource_request_body.h"

namespace brivanel {

v8::Local<v8::Value> RequestBodyToV8(
    v8::Isolate* isolate, const std::shared_ptr<platform::net::ResourceRequestBody>& body);
// Null for an absent body.
v8::Local<v8::Value> RequestBodyHandleToV8(
    v8::Isolate* isolate, const std::shared_ptr<platform::net::ResourceRequestBody>& body);

// A new body from an array of elements; it replaces *out only when every
// element converted. Refused: an entry that is no dictionary with a string
// type; "rawData" without binary bytes or with 2^31 bytes or more; "file"
// without a string filePath (or one holding NUL), with an offset that is
// not a whole number from 0 to 2^53, a length that is not one or -1, or a
// modification time that is not a number. Absent offset: 0; absent
// length: to the end of the file; absent or 0 modification time: not
// checked.
bool V8ToRequestBody(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     std::shared_ptr<platform::net::ResourceRequestBody>* out);

// {method, url, referrer ("" for none), headers, uploadData (only with a
// body)}.
v8::Local<v8::Value> ProtocolRequestToV8(v8::Isolate* isolate,
                                         const platform::net::ResourceRequest& request);

// Makes the script object of a data-pipe element: its id text in *id, its
// object in *object. False to show the element by its type alone.
using DataPipeElementWrapper = bool (*)(v8::Isolate* isolate,
                                        const platform::net::DataElement& element,
                                        std::string* id, v8::Local<v8::Object>* object);
// Set once by the layer that reads data-pipe elements; null unsets it.
void SetDataPipeElementWrapper(DataPipeElementWrapper wrapper);

}  // namespace brivanel
