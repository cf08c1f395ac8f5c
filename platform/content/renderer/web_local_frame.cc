#include "platform/content/renderer/web_local_frame.h"

#include <algorithm>

namespace platform::content {

WebLocalFrame::WebLocalFrame(RenderFrame* frame, v8::Isolate* isolate, WebLocalFrame* parent,
                             std::string name)
    : frame_(frame), isolate_(isolate), parent_(parent), name_(std::move(name)) {
  if (parent_) parent_->children_.push_back(this);
}

WebLocalFrame::~WebLocalFrame() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (WebLocalFrame* child : children_) child->parent_ = nullptr;
}

WebLocalFrame* WebLocalFrame::Top() {
  WebLocalFrame* frame = this;
  while (frame->parent_) frame = frame->parent_;
  return frame;
}

v8::Local<v8::Context> WebLocalFrame::MainWorldScriptContext() const {
  if (context_.IsEmpty()) return {};
  return context_.Get(isolate_);
}

}  // namespace platform::content
