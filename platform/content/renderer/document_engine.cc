#include "platform/content/renderer/document_engine.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>
#include <utility>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"

namespace platform::content {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string CollapseWhitespace(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The value of attribute `name` inside the start tag `tag` (lower-cased
// copy `lower` for the search), or nothing.
std::optional<std::string> Attribute(std::string_view tag, std::string_view lower,
                                     std::string_view name) {
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string_view::npos) {
    bool starts = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
    size_t after = at + name.size();
    while (after < lower.size() && std::isspace(static_cast<unsigned char>(lower[after]))) ++after;
    if (!starts || after >= lower.size() || lower[after] != '=') {
      at += name.size();
      continue;
    }
    ++after;
    while (after < lower.size() && std::isspace(static_cast<unsigned char>(lower[after]))) ++after;
    if (after >= tag.size()) return std::string();
    char quote = tag[after];
    if (quote == '"' || quote == '\'') {
      size_t end = tag.find(quote, after + 1);
      if (end == std::string_view::npos) end = tag.size();
      return std::string(tag.substr(after + 1, end - after - 1));
    }
    size_t end = after;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) &&
           tag[end] != '>')
      ++end;
    return std::string(tag.substr(after, end - after));
  }
  return std::nullopt;
}

// A document engine without a DOM: it reads the title and the child frames
// from the markup and walks the document's lifecycle, so that a frame can be
// driven before the real engine is in place.
class ScanningDocumentEngine : public DocumentEngine {
 public:
  explicit ScanningDocumentEngine(DocumentHost* host) : host_(host), weak_factory_(this) {}

  void Load(DocumentParams params) override {
    if (!host_) return;
    host_->DidCreateDocumentElement();
    const std::string& body = params.body;
    std::string lower = Lower(body);
    size_t open = lower.find("<title");
    if (open != std::string::npos) {
      size_t start = lower.find('>', open);
      size_t end = start == std::string::npos ? start : lower.find("</title", start);
      if (end != std::string::npos)
        host_->TitleChanged(CollapseWhitespace(std::string_view(body).substr(start + 1, end - start - 1)));
    }
    size_t at = 0;
    while ((at = lower.find("<iframe", at)) != std::string::npos) {
      size_t end = lower.find('>', at);
      if (end == std::string::npos) break;
      std::string_view tag = std::string_view(body).substr(at, end - at);
      std::string_view tag_lower = std::string_view(lower).substr(at, end - at);
      std::string name = Attribute(tag, tag_lower, "name").value_or("");
      std::string src = Attribute(tag, tag_lower, "src").value_or("about:blank");
      base::Url url = params.url.Resolve(src);
      int32_t child = host_->CreateChildFrame(name, url);
      if (child != 0) pending_children_.insert(child);
      at = end;
    }
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&ScanningDocumentEngine::FinishParse, weak_factory_.GetWeakPtr()));
  }

  void ChildFrameFinished(int32_t child) override {
    pending_children_.erase(child);
    MaybeFinishLoad();
  }

  void Shutdown() override {
    weak_factory_.InvalidateWeakPtrs();
    host_ = nullptr;
  }

 private:
  void FinishParse() {
    parsed_ = true;
    host_->DOMContentLoaded();
    MaybeFinishLoad();
  }

  void MaybeFinishLoad() {
    if (!host_ || !parsed_ || load_posted_ || !pending_children_.empty()) return;
    load_posted_ = true;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&ScanningDocumentEngine::FinishLoad, weak_factory_.GetWeakPtr()));
  }

  void FinishLoad() { host_->DocumentLoaded(); }

  DocumentHost* host_;
  std::set<int32_t> pending_children_;
  bool parsed_ = false;
  bool load_posted_ = false;
  base::WeakPtrFactory<ScanningDocumentEngine> weak_factory_;
};

}  // namespace

std::unique_ptr<DocumentEngine> DocumentEngine::Create(v8::Isolate* isolate,
                                                       v8::Local<v8::Context> context,
                                                       DocumentHost* host) {
  (void)isolate;
  (void)context;
  return std::make_unique<ScanningDocumentEngine>(host);
}

}  // namespace platform::content
