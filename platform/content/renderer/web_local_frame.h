// A frame of this renderer as page-level code sees it: its place in the
// frame tree, its opener and name, the origin of its document, whether it
// still shows the initial empty document, and its main-world context (the
// context of the document now committed; empty before the first commit and
// between a document's teardown and the next one). Owned by its
// RenderFrame. Renderer main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/base/url.h"

namespace platform::content {

class RenderFrame;

class WebLocalFrame {
 public:
  WebLocalFrame(const WebLocalFrame&) = delete;
  WebLocalFrame& operator=(const WebLocalFrame&) = delete;

  RenderFrame* render_frame() const { return frame_; }

  // The tree: null parent for a main frame; children in document order.
  WebLocalFrame* Parent() const { return parent_; }
  WebLocalFrame* Top();
  const std::vector<WebLocalFrame*>& Children() const { return children_; }
  bool IsMainFrame() const { return parent_ == nullptr; }
  // The frame whose document opened this one; none yet (no window.open).
  WebLocalFrame* Opener() const { return opener_; }

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The committed document's URL and serialised origin ("null" for an
  // opaque one, and before the first commit).
  const base::Url& GetDocumentURL() const { return url_; }
  const std::string& GetSecurityOrigin() const { return origin_; }
  // True until the frame's first document commits.
  bool IsOnInitialEmptyDocument() const { return initial_empty_; }

  // World 0's context of the committed document; empty when there is none.
  v8::Local<v8::Context> MainWorldScriptContext() const;
  v8::Isolate* GetIsolate() const { return isolate_; }

  // The page scale the frame's view may take (state only: pages are not
  // painted).
  void SetDefaultPageScaleLimits(float minimum, float maximum) {
    minimum_page_scale_ = minimum;
    maximum_page_scale_ = maximum;
  }
  float minimum_page_scale() const { return minimum_page_scale_; }
  float maximum_page_scale() const { return maximum_page_scale_; }

 private:
  friend class RenderFrame;
  friend struct std::default_delete<WebLocalFrame>;
  WebLocalFrame(RenderFrame* frame, v8::Isolate* isolate, WebLocalFrame* parent,
                std::string name);
  ~WebLocalFrame();

  RenderFrame* const frame_;
  v8::Isolate* const isolate_;
  WebLocalFrame* parent_;
  WebLocalFrame* opener_ = nullptr;
  std::vector<WebLocalFrame*> children_;
  std::string name_;
  base::Url url_;
  std::string origin_ = "null";
  bool initial_empty_ = true;
  float minimum_page_scale_ = 1.0f;
  float maximum_page_scale_ = 4.0f;
  v8::Global<v8::Context> context_;
};

}  // namespace platform::content
