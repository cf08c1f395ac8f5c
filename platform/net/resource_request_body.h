// The body of a request: an ordered list of elements, shared (one body may
// belong to a request and to the copies made of it for redirects and
// protocol handlers; an element's pipe getter is shared with it).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/time.h"
#include "platform/net/data_pipe_getter.h"

namespace platform::net {

class DataElement {
 public:
  // The numbers are the element kinds as script sees them.
  enum class Type : int { kBytes = 1, kDataPipe = 2, kChunkedDataPipe = 3, kFile = 4 };
  // A file length meaning "to the end of the file".
  static constexpr uint64_t kUnknownLength = std::numeric_limits<uint64_t>::max();

  static DataElement Bytes(std::vector<uint8_t> bytes);
  static DataElement File(base::FilePath path, uint64_t offset, uint64_t length,
                          base::Time expected_modification_time);
  static DataElement DataPipe(std::shared_ptr<DataPipeGetter> getter);
  static DataElement ChunkedDataPipe(std::shared_ptr<ChunkedDataPipeGetter> getter);

  Type type() const { return type_; }

  // kBytes.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string_view AsStringView() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  // kFile: the range [offset, offset + length) of the file (length
  // kUnknownLength: to its end), and the modification time the file must
  // still have when it is read (null: not checked).
  const base::FilePath& path() const { return path_; }
  uint64_t offset() const { return offset_; }
  uint64_t length() const { return length_; }
  base::Time expected_modification_time() const { return expected_modification_time_; }
  // kDataPipe / kChunkedDataPipe.
  const std::shared_ptr<DataPipeGetter>& data_pipe_getter() const { return data_pipe_getter_; }
  const std::shared_ptr<ChunkedDataPipeGetter>& chunked_data_pipe_getter() const {
    return chunked_data_pipe_getter_;
  }
  // kChunkedDataPipe: its getter was taken by a reader; the bytes it
  // streamed can't be read a second time through this body.
  bool read_only_once() const { return read_only_once_; }

 private:
  explicit DataElement(Type type) : type_(type) {}

  Type type_;
  std::vector<uint8_t> bytes_;
  base::FilePath path_;
  uint64_t offset_ = 0;
  uint64_t length_ = kUnknownLength;
  base::Time expected_modification_time_;
  std::shared_ptr<DataPipeGetter> data_pipe_getter_;
  std::shared_ptr<ChunkedDataPipeGetter> chunked_data_pipe_getter_;
  bool read_only_once_ = false;

  friend class ResourceRequestBody;
};

class ResourceRequestBody {
 public:
  ResourceRequestBody() = default;
  static std::shared_ptr<ResourceRequestBody> Create() {
    return std::make_shared<ResourceRequestBody>();
  }
  // A body of one bytes element.
  static std::shared_ptr<ResourceRequestBody> CreateFromBytes(std::string_view bytes);

  void AppendBytes(std::vector<uint8_t> bytes);
  void AppendBytes(std::string_view bytes);
  void AppendFileRange(base::FilePath path, uint64_t offset, uint64_t length,
                       base::Time expected_modification_time);
  void AppendDataPipe(std::shared_ptr<DataPipeGetter> getter);
  // A chunked element is the whole body: it replaces every element.
  void SetToChunkedDataPipe(std::shared_ptr<ChunkedDataPipeGetter> getter);

  const std::vector<DataElement>& elements() const { return elements_; }

  // Takes the getter of the chunked element at `index` for one reader: the
  // element stays, without a getter and marked read_only_once(). Null when
  // `index` is no chunked element or its getter was taken already.
  std::shared_ptr<ChunkedDataPipeGetter> TakeChunkedDataPipeGetter(size_t index);
  bool empty() const { return elements_.empty(); }

  // An id a sender may give the body, so that a resent body can be
  // recognised; 0 when none was given.
  int64_t identifier() const { return identifier_; }
  void set_identifier(int64_t id) { identifier_ = id; }

  // The bytes of a body made only of bytes elements, joined; false for a
  // body with any other element.
  bool GetAllBytes(std::string* bytes) const;

 private:
  std::vector<DataElement> elements_;
  int64_t identifier_ = 0;
};

}  // namespace platform::net
