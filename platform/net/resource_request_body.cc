/*
 * Builds request bodies out of typed elements. The factories fill in the fields of their own kind
 * and leave the rest at their defaults, so a reader must look at type() first. Bytes, files and
 * pipes are appended and keep their order, whereas a chunked pipe pushes out whatever was there
 * and its getter can be taken once.
 */
#include "platform/net/resource_request_body.h"

#include <utility>

namespace platform::net {

DataElement DataElement::Bytes(std::vector<uint8_t> bytes) {
  DataElement element(Type::kBytes);
  element.bytes_ = std::move(bytes);
  return element;
}

// The path is recorded, not opened: a missing or changed file goes unnoticed here.
DataElement DataElement::File(base::FilePath path, uint64_t offset, uint64_t length,
                              base::Time expected_modification_time) {
  DataElement element(Type::kFile);
  element.path_ = std::move(path);
  element.offset_ = offset;
  element.length_ = length;
  element.expected_modification_time_ = expected_modification_time;
  return element;
}

DataElement DataElement::DataPipe(std::shared_ptr<DataPipeGetter> getter) {
  DataElement element(Type::kDataPipe);
  element.data_pipe_getter_ = std::move(getter);
  return element;
}

DataElement DataElement::ChunkedDataPipe(std::shared_ptr<ChunkedDataPipeGetter> getter) {
  DataElement element(Type::kChunkedDataPipe);
  element.chunked_data_pipe_getter_ = std::move(getter);
  return element;
}

std::shared_ptr<ResourceRequestBody> ResourceRequestBody::CreateFromBytes(std::string_view bytes) {
  auto body = Create();
  body->AppendBytes(bytes);
  return body;
}

void ResourceRequestBody::AppendBytes(std::vector<uint8_t> bytes) {
  elements_.push_back(DataElement::Bytes(std::move(bytes)));
}

void ResourceRequestBody::AppendBytes(std::string_view bytes) {
  AppendBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void ResourceRequestBody::AppendFileRange(base::FilePath path, uint64_t offset, uint64_t length,
                                          base::Time expected_modification_time) {
  elements_.push_back(
      DataElement::File(std::move(path), offset, length, expected_modification_time));
}

void ResourceRequestBody::AppendDataPipe(std::shared_ptr<DataPipeGetter> getter) {
  elements_.push_back(DataElement::DataPipe(std::move(getter)));
}

void ResourceRequestBody::SetToChunkedDataPipe(std::shared_ptr<ChunkedDataPipeGetter> getter) {
  // Whatever was appended earlier is dropped, so the chunked element is alone in the body at this
  // point.
  elements_.clear();
  elements_.push_back(DataElement::ChunkedDataPipe(std::move(getter)));
}

std::shared_ptr<ChunkedDataPipeGetter> ResourceRequestBody::TakeChunkedDataPipeGetter(
    size_t index) {
  if (index >= elements_.size()) return nullptr;
  DataElement& element = elements_[index];
  if (element.type() != DataElement::Type::kChunkedDataPipe) return nullptr;
  element.read_only_once_ = true;
  // The move leaves the stored pointer null while the type stays kChunkedDataPipe, so a second
  // call for the same index passes the checks above and still returns null.
  return std::move(element.chunked_data_pipe_getter_);
}

bool ResourceRequestBody::GetAllBytes(std::string* bytes) const {
  // Joined aside so that *bytes is untouched when a later element turns out not to be bytes. An
  // empty body succeeds with an empty string.
  std::string joined;
  for (const DataElement& element : elements_) {
    if (element.type() != DataElement::Type::kBytes) return false;
    joined += element.AsStringView();
  }
  *bytes = std::move(joined);
  return true;
}

}  // namespace platform::net
