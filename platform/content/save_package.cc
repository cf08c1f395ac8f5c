// Saving a page: a download item with the forced path and the save-page
// flag, whose bytes come from the page's renderer instead of the network.
//
// What the renderer answers -- the document's bytes, the resource URLs it
// lists -- is only its word. The browser fetches a listed resource itself,
// through the context's own loaders and only over HTTP(S), so a renderer
// cannot make it copy local files; it names every file it writes (the main
// file is the caller's path, each resource gets a sanitised name in the
// resource folder), so nothing lands outside those two places. The main
// file is written to a temporary file beside it and renamed at the end:
// a save that fails or is cancelled leaves a file already there untouched.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/base64.h"
#include "platform/base/strings.h"
#include "platform/base/unguessable_token.h"
#include "platform/content/browser_context.h"
#include "platform/content/download/download_item.h"
#include "platform/content/download/download_manager.h"
#include "platform/content/web_contents.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/filename_util.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::content {

namespace {

// A saved resource larger than this is left where it was (referenced by
// its URL), so one huge or endless response cannot fill the disk.
constexpr size_t kMaxResourceBytes = 64u * 1024 * 1024;

// A style sheet's url() reference: the token's bytes [begin, end) and the
// URL it names.
struct StyleReference {
  size_t begin = 0;
  size_t end = 0;
  std::string url;
};

struct SavedResource {
  std::string url;
  std::string name;  // the file name in the resource folder; empty: not saved
  std::string mime_type;
  std::string bytes;
  // A style sheet's references to other resources, in order.
  std::vector<StyleReference> references;
};

// Resources a page's style sheets may add to those the page lists, so one
// sheet naming thousands cannot make the save fetch without end.
constexpr size_t kMaxStyleSheetResources = 256;

bool IsNameChar(unsigned char c) {
  return base::IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c >= 0x80;
}

// The url() tokens of a style sheet, outside comments and strings, with
// the text each names (its quotes and escapes undone).
std::vector<StyleReference> FindStyleReferences(std::string_view css) {
  std::vector<StyleReference> out;
  size_t i = 0;
  const size_t n = css.size();
  auto skip_space = [&](size_t at) {
    while (at < n && (css[at] == ' ' || css[at] == '\t' || css[at] == '\n' || css[at] == '\r' || css[at] == '\f'))
      ++at;
    return at;
  };
  while (i < n) {
    char c = css[i];
    if (c == '/' && i + 1 < n && css[i + 1] == '*') {
      size_t close = css.find("*/", i + 2);
      i = close == std::string_view::npos ? n : close + 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      for (++i; i < n && css[i] != c && css[i] != '\n'; ++i)
        if (css[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (i + 4 > n || !base::EqualsCaseInsensitiveASCII(css.substr(i, 4), "url(") ||
        (i > 0 && IsNameChar(static_cast<unsigned char>(css[i - 1])))) {
      ++i;
      continue;
    }
    const size_t begin = i;
    size_t at = skip_space(i + 4);
    std::string value;
    bool ok = true;
    if (at < n && (css[at] == '"' || css[at] == '\'')) {
      const char quote = css[at++];
      for (; at < n && css[at] != quote; ++at) {
        if (css[at] == '\n') break;
        if (css[at] == '\\' && at + 1 < n) ++at;
        value.push_back(css[at]);
      }
      if (at >= n || css[at] != quote) ok = false;
      else at = skip_space(at + 1);
    } else {
      for (; at < n && css[at] != ')' && css[at] != ' ' && css[at] != '\t' && css[at] != '\n'; ++at) {
        if (css[at] == '"' || css[at] == '\'' || css[at] == '(') {
          ok = false;
          break;
        }
        if (css[at] == '\\' && at + 1 < n) ++at;
        value.push_back(css[at]);
      }
      at = skip_space(at);
    }
    if (!ok || at >= n || css[at] != ')') {
      i = begin + 4;
      continue;
    }
    out.push_back({begin, at + 1, std::move(value)});
    i = at + 1;
  }
  return out;
}

bool IsStyleSheet(const SavedResource& resource) {
  return base::ToLowerASCII(resource.mime_type) == "text/css";
}

// A URL path segment from a file name: everything but unreserved bytes
// escaped, so that the reference reads back as exactly that file.
std::string EscapeForReference(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((base::IsAsciiAlpha(c) || (c >= '0' && c <= '9')) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Writes `bytes` to `target` by way of a new temporary file beside it.
// 0, or -errno.
int WriteReplacing(const base::FilePath& target, std::string_view bytes) {
  base::FilePath temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = DownloadItem::TemporaryPathFor(target, attempt);
    fd = open(temporary.value().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return -errno;
  }
  if (fd < 0) return -EEXIST;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      close(fd);
      unlink(temporary.value().c_str());
      return -error;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 || rename(temporary.value().c_str(), target.value().c_str()) != 0) {
    int error = errno;
    unlink(temporary.value().c_str());
    return -error;
  }
  return 0;
}

int ReasonForError(int error) {
  if (error == -EACCES || error == -EPERM) return kInterruptFileAccessDenied;
  if (error == -ENOSPC) return kInterruptFileNoSpace;
  return kInterruptFileFailed;
}

// One resource, fetched whole through a loader of the context.
class ResourceFetch : public net::URLLoaderClient {
 public:
  using Done = base::OnceCallback<void(bool ok, std::string mime_type, std::string bytes)>;

  ResourceFetch(net::PendingRemote<net::URLLoaderFactory> factory, const base::Url& url,
                const base::Url& page_url, Done done)
      : done_(std::move(done)) {
    factory_.Bind(std::move(factory));
    net::ResourceRequest request;
    request.url = url;
    request.site_for_cookies = page_url;
    request.request_initiator = page_url;
    auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    loader_.Bind(std::move(loader_remote));
    client_.Bind(std::move(client_receiver));
    client_.set_disconnect_handler(base::BindOnce(&ResourceFetch::OnClientGone, base::Unretained(this)));
    factory_->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(request),
                                   std::move(client_remote));
  }
  ~ResourceFetch() override { watcher_.Cancel(); }

  void OnReceiveRedirect(net::RedirectInfo info, net::URLResponseHead) override {
    // A redirect elsewhere than HTTP(S) (a file, say) is not followed.
    if (!info.new_url.SchemeIsHTTPOrHTTPS()) return Finish(false);
    loader_->FollowRedirect({}, {}, {}, std::nullopt);
  }
  void OnReceiveResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    int code = head.headers ? head.headers->response_code() : 200;
    if (code < 200 || code >= 300) return Finish(false);
    mime_type_ = head.mime_type;
    body_ = std::move(body);
    Read();
  }
  void OnComplete(net::URLLoaderCompletionStatus status) override {
    completed_ = true;
    error_ = status.error_code;
    if (!body_.is_valid() || body_ended_) Finish(error_ == net::OK && body_ended_);
  }

 private:
  void Read() {
    uint8_t buffer[64 * 1024];
    for (;;) {
      size_t read = 0;
      ipc::DataPipeResult result = body_.ReadData(buffer, &read);
      if (result == ipc::DataPipeResult::kOk) {
        bytes_.append(reinterpret_cast<char*>(buffer), read);
        if (bytes_.size() > kMaxResourceBytes) return Finish(false);
        continue;
      }
      if (result == ipc::DataPipeResult::kShouldWait) break;
      body_ended_ = true;
      watcher_.Cancel();
      if (completed_) Finish(error_ == net::OK);
      return;
    }
    if (!watcher_.IsWatching()) {
      watcher_.Watch(body_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                     base::BindRepeating(
                         [](ResourceFetch* self, ipc::DataPipeResult, ipc::HandleSignalsState) {
                           self->Read();
                         },
                         base::Unretained(this)));
    }
    watcher_.Arm();
  }
  // A loader that said how the load ended may let go of its end before the
  // body is read out: the body pipe still holds the rest. Only one gone
  // before that lost the load.
  void OnClientGone() {
    if (!completed_) Finish(false);
  }
  // Runs the callback, which destroys this.
  void Finish(bool ok) {
    if (!done_) return;
    watcher_.Cancel();
    std::move(done_).Run(ok, std::move(mime_type_), ok ? std::move(bytes_) : std::string());
  }

  Done done_;
  ipc::Remote<net::URLLoaderFactory> factory_;
  ipc::Remote<net::URLLoader> loader_;
  ipc::Receiver<net::URLLoaderClient> client_{this};
  std::string mime_type_;
  std::string bytes_;
  bool completed_ = false;
  bool body_ended_ = false;
  int error_ = net::OK;
  ipc::DataPipeConsumerHandle body_;
  ipc::HandleWatcher watcher_;
};

// The page and its resources in one multipart/related file (RFC 2557).
// Every part is base64, whose alphabet never holds the boundary's dashes.
std::string BuildMhtml(const std::string& page_url, const std::string& title,
                       const std::string& html, const std::vector<SavedResource>& resources) {
  const std::string boundary = "----MultipartBoundary--" + base::UnguessableToken::Create().ToString() + "----";
  auto wrapped = [](std::string_view data) {
    std::string encoded = base::Base64Encode(data), out;
    for (size_t i = 0; i < encoded.size(); i += 76) out.append(encoded, i, 76).append("\r\n");
    return out;
  };
  // Header values come from the page: no line breaks may pass into them.
  auto field = [](std::string value) {
    for (char& c : value)
      if (c == '\r' || c == '\n') c = ' ';
    return value;
  };
  std::string out;
  out += "From: <Saved by Brivanel>\r\n";
  out += "Snapshot-Content-Location: " + field(page_url) + "\r\n";
  out += "Subject: =?utf-8?B?" + base::Base64Encode(title) + "?=\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"" + boundary + "\"\r\n\r\n";
  auto part = [&](const std::string& type, const std::string& location, std::string_view data) {
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + field(type) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Location: " + field(location) + "\r\n\r\n";
    out += wrapped(data);
    out += "\r\n";
  };
  part("text/html", page_url, html);
  for (const SavedResource& resource : resources) {
    if (resource.name.empty()) continue;
    part(resource.mime_type.empty() ? "application/octet-stream" : resource.mime_type, resource.url,
         resource.bytes);
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

class SavePackage : public DownloadItem::Observer, public WebContentsObserver {
 public:
  SavePackage(WebContents* contents, base::FilePath main_file, base::FilePath resource_dir,
              SavePageType type)
      : contents_(contents),
        main_file_(std::move(main_file)),
        resource_dir_(std::move(resource_dir)),
        type_(type) {
    contents_->AddObserver(this);
  }
  ~SavePackage() override {
    if (contents_) contents_->RemoveObserver(this);
    if (item_) item_->RemoveObserver(this);
  }

  // False (and the package is gone) when nothing could start.
  static bool Start(WebContents* contents, const base::FilePath& main_file,
                    const base::FilePath& resource_dir, SavePageType type) {
    RenderFrameHost* main = contents->GetPrimaryMainFrame();
    BrowserContext* context = contents->GetBrowserContext();
    DownloadManager* manager = context ? context->GetDownloadManager() : nullptr;
    if (!main || !main->IsRenderFrameLive() || !main->GetProcess() ||
        !main->GetProcess()->IsInitializedAndNotDead() || !main->GetProcess()->GetRenderer() ||
        !manager || !main_file.IsAbsolute())
      return false;
    DownloadItem::Request request;
    request.url = main->GetLastCommittedURL();
    request.forced_file_path = main_file;
    request.is_save_page = true;
    auto package = std::make_unique<SavePackage>(contents, main_file, resource_dir, type);
    package->manager_ = manager->GetWeakPtr();
    package->page_url_ = main->GetLastCommittedURL();
    package->routing_id_ = main->GetRoutingID();
    package->process_ = main->GetProcess();
    DownloadItem* item = manager->CreateSavePageItem(std::move(request));
    if (!item) return false;
    package->item_ = item;
    item->AddObserver(package.get());
    // An observer of the new item may have cancelled it already.
    if (item->GetState() != DownloadState::kInProgress) return true;
    package.release()->Begin();
    return true;
  }

 private:
  Renderer* renderer() {
    RenderFrameHost* main = contents_ ? contents_->GetPrimaryMainFrame() : nullptr;
    if (!main || main->GetProcess() != process_ || main->GetRoutingID() != routing_id_ ||
        !main->IsRenderFrameLive())
      return nullptr;
    return process_->GetRenderer();
  }

  void Begin() {
    Renderer* r = renderer();
    if (!r) return Fail(kInterruptFileFailed);
    if (type_ == SavePageType::kHtmlOnly) return Serialize();
    r->ListPageResources(routing_id_, base::BindOnce(&SavePackage::OnResources,
                                                     weak_factory_.GetWeakPtr()));
  }

  void OnResources(bool answered, std::vector<std::string> urls) {
    if (!answered) return Fail(kInterruptFileFailed);
    std::set<std::string>& seen = seen_urls_;
    for (std::string& text : urls) {
      base::Url url(text);
      // Only what the context would fetch from the network anyway; the
      // canonical form, once.
      if (!url.is_valid() || !url.SchemeIsHTTPOrHTTPS()) continue;
      std::string spec = url.spec();
      if (!seen.insert(spec).second) continue;
      SavedResource resource;
      resource.url = std::move(spec);
      resources_.push_back(std::move(resource));
    }
    FetchNext();
  }

  void FetchNext() {
    if (next_fetch_ >= resources_.size()) return Serialize();
    if (!manager_) return Fail(kInterruptUserShutdown);
    SavedResource& resource = resources_[next_fetch_];
    fetch_ = std::make_unique<ResourceFetch>(
        manager_->MakeFactory(), base::Url(resource.url), page_url_,
        base::BindOnce(&SavePackage::OnFetched, weak_factory_.GetWeakPtr()));
  }

  void OnFetched(bool ok, std::string mime_type, std::string bytes) {
    // The fetch is done with: let it go from a task of its own, as it is
    // still on the stack.
    base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE, std::move(fetch_));
    SavedResource& resource = resources_[next_fetch_++];
    if (ok) {
      resource.mime_type = std::move(mime_type);
      resource.bytes = std::move(bytes);
      resource.name = UniqueName(resource);
      received_ += static_cast<int64_t>(resource.bytes.size());
      if (item_) item_->SavePageProgress(received_, -1);
      if (!item_ || item_->GetState() != DownloadState::kInProgress) return;
      if (type_ == SavePageType::kComplete && IsStyleSheet(resources_[next_fetch_ - 1]))
        AddStyleSheetResources(next_fetch_ - 1);
    }
    FetchNext();
  }

  // What a saved style sheet names goes into the folder too, under the
  // same rules as the page's own resources (the web's URLs only, each
  // once); its references are made relative when it is written.
  void AddStyleSheetResources(size_t index) {
    const base::Url base_url(resources_[index].url);
    std::vector<StyleReference> references = FindStyleReferences(resources_[index].bytes);
    std::vector<StyleReference> kept;
    for (StyleReference& reference : references) {
      std::string_view value = base::TrimWhitespaceASCII(reference.url);
      if (value.empty() || value.front() == '#') continue;
      base::Url url = base_url.Resolve(value);
      if (!url.is_valid() || !url.SchemeIsHTTPOrHTTPS()) continue;
      reference.url = url.spec();
      if (seen_urls_.insert(reference.url).second) {
        if (style_sheet_resources_ >= kMaxStyleSheetResources) continue;
        ++style_sheet_resources_;
        SavedResource resource;
        resource.url = reference.url;
        resources_.push_back(std::move(resource));
      }
      kept.push_back(std::move(reference));
    }
    resources_[index].references = std::move(kept);
  }

  // A saved style sheet's bytes with each reference to a saved resource
  // made relative (the sheet and the resource share the folder).
  std::string RewriteStyleSheet(const SavedResource& sheet) const {
    std::map<std::string, std::string> names;
    for (const SavedResource& resource : resources_)
      if (!resource.name.empty()) names[resource.url] = resource.name;
    std::string out;
    size_t from = 0;
    for (const StyleReference& reference : sheet.references) {
      auto name = names.find(reference.url);
      if (name == names.end()) continue;
      out.append(sheet.bytes, from, reference.begin - from);
      out += "url(\"" + EscapeForReference(name->second) + "\")";
      from = reference.end;
    }
    out.append(sheet.bytes, from, std::string::npos);
    return out;
  }

  // A name of the browser's own for a resource: the sanitised last segment
  // (or "resource"), made unique in the folder by a counter before the
  // extension.
  std::string UniqueName(const SavedResource& resource) {
    std::string name =
        net::GenerateFileName(base::Url(resource.url), "", "", "", resource.mime_type, "resource").value();
    std::string stem = name, extension;
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
      stem = name.substr(0, dot);
      extension = name.substr(dot);
    }
    std::string candidate = name;
    for (int n = 1; !used_names_.insert(candidate).second; ++n)
      candidate = stem + "(" + std::to_string(n) + ")" + extension;
    return candidate;
  }

  void Serialize() {
    Renderer* r = renderer();
    if (!r) return Fail(kInterruptFileFailed);
    std::vector<std::string> urls, paths;
    if (type_ == SavePageType::kComplete) {
      const std::string folder = EscapeForReference(resource_dir_.BaseName().value());
      for (const SavedResource& resource : resources_) {
        if (resource.name.empty()) continue;
        urls.push_back(resource.url);
        paths.push_back(folder + "/" + EscapeForReference(resource.name));
      }
    }
    int32_t format = type_ == SavePageType::kHtmlOnly ? 0 : type_ == SavePageType::kComplete ? 1 : 2;
    r->SerializePage(routing_id_, format, std::move(urls), std::move(paths),
                     base::BindOnce(&SavePackage::OnSerialized, weak_factory_.GetWeakPtr()));
  }

  void OnSerialized(bool answered, std::vector<uint8_t> bytes, std::string mime_type) {
    if (!answered) return Fail(kInterruptFileFailed);
    if (!item_ || item_->GetState() != DownloadState::kInProgress || !manager_) return Done();
    std::string document(bytes.begin(), bytes.end());
    if (type_ == SavePageType::kMhtml) {
      document = BuildMhtml(page_url_.spec(), base::UTF16ToUTF8(contents_ ? contents_->GetTitle() : u""),
                            document, resources_);
    }
    std::vector<SavedResource> files;
    if (type_ == SavePageType::kComplete) {
      for (SavedResource& resource : resources_) {
        if (!resource.references.empty()) {
          std::string rewritten = RewriteStyleSheet(resource);
          received_ += static_cast<int64_t>(rewritten.size()) - static_cast<int64_t>(resource.bytes.size());
          resource.bytes = std::move(rewritten);
          resource.references.clear();
        }
      }
      for (SavedResource& resource : resources_)
        if (!resource.name.empty()) files.push_back(std::move(resource));
    }
    const int64_t total = static_cast<int64_t>(document.size()) + received_;
    for (const SavedResource& file : files) written_.push_back(resource_dir_.Append(file.name));
    written_.push_back(main_file_);
    writing_ = true;
    manager_->file_runner()->PostTaskAndReplyWithResult(
        base::BindOnce(
            [](base::FilePath main_file, base::FilePath dir, std::string document,
               std::vector<SavedResource> files) -> int {
              if (!files.empty()) {
                if (mkdir(dir.value().c_str(), 0777) != 0 && errno != EEXIST) return -errno;
                struct stat info;
                if (lstat(dir.value().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -ENOTDIR;
                for (const SavedResource& file : files) {
                  if (int error = WriteReplacing(dir.Append(file.name), file.bytes)) return error;
                }
              }
              return WriteReplacing(main_file, document);
            },
            main_file_, resource_dir_, std::move(document), std::move(files)),
        base::BindOnce(&SavePackage::OnWritten, weak_factory_.GetWeakPtr(), total));
  }

  void OnWritten(int64_t total, int result) {
    writing_ = false;
    if (!item_) {
      // Cancelled while the files were being written: they go again.
      if (manager_ && result == 0) {
        manager_->file_runner()->PostTask(base::BindOnce(
            [](std::vector<base::FilePath> paths) {
              for (const base::FilePath& path : paths) unlink(path.value().c_str());
            },
            std::move(written_)));
      }
      return Done();
    }
    if (result != 0) return Fail(ReasonForError(result));
    if (item_) item_->SavePageCompleted(total);
    Done();
  }

  void Fail(int reason) {
    if (item_) item_->SavePageFailed(reason);
    Done();
  }

  void Done() {
    if (done_) return;
    done_ = true;
    delete this;
  }
  // Ends the package from a task of its own (an observer call is on the
  // stack of the item that made it).
  void DoneSoon() {
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(
                       [](base::WeakPtr<SavePackage> self) {
                         if (self) self->Done();
                       },
                       weak_factory_.GetWeakPtr()));
  }

  // DownloadItem::Observer: a cancel (or anything else that ended the item
  // from outside) stops the save; what is still to come is dropped.
  void OnDownloadUpdated(DownloadItem* item) override {
    if (item->GetState() == DownloadState::kInProgress) return;
    item_->RemoveObserver(this);
    item_ = nullptr;
    // A write under way ends in OnWritten, which removes what it wrote.
    if (!writing_) DoneSoon();
  }
  void OnDownloadDestroyed(DownloadItem* item) override {
    item_->RemoveObserver(this);
    item_ = nullptr;
    if (!writing_) DoneSoon();
  }

  // WebContentsObserver: the page went before its save was written.
  void WebContentsDestroyed() override {
    contents_->RemoveObserver(this);
    contents_ = nullptr;
    // Once the files are being written they are the page's as it was; the
    // write ends the save.
    if (writing_) return;
    Fail(kInterruptUserShutdown);
  }

  // The renderer asked went: its answer will not come.
  void PrimaryMainFrameRenderProcessGone(base::TerminationStatus) override { RendererGone(); }
  void RenderFrameDeleted(RenderFrameHost* frame) override {
    if (frame->GetProcess() == process_ && frame->GetRoutingID() == routing_id_) RendererGone();
  }
  void RendererGone() {
    if (writing_ || done_) return;
    // Inside the contents' own notification: end from a task.
    if (item_) item_->SavePageFailed(kInterruptFileFailed);
    DoneSoon();
  }

  WebContents* contents_;
  const base::FilePath main_file_;
  const base::FilePath resource_dir_;
  const SavePageType type_;
  base::WeakPtr<DownloadManager> manager_;
  DownloadItem* item_ = nullptr;
  base::Url page_url_;
  int routing_id_ = 0;
  RenderProcessHost* process_ = nullptr;
  // Every URL asked for, the page's and its style sheets'.
  std::set<std::string> seen_urls_;
  size_t style_sheet_resources_ = 0;
  std::vector<SavedResource> resources_;
  std::set<std::string> used_names_;
  size_t next_fetch_ = 0;
  int64_t received_ = 0;
  bool writing_ = false;
  bool done_ = false;
  std::vector<base::FilePath> written_;
  std::unique_ptr<ResourceFetch> fetch_;
  base::WeakPtrFactory<SavePackage> weak_factory_{this};
};

}  // namespace

bool WebContents::SavePage(const base::FilePath& main_file, const base::FilePath& resource_dir,
                           SavePageType type) {
  return SavePackage::Start(this, main_file, resource_dir, type);
}

}  // namespace platform::content
