/*
 * Turns what an application's handler replies to a display capture request into devices for the
 * page. RunDisplayMediaRequestHandler packs the request and the page's callback into a binding
 * owned by the reply function; calling that function reads the script object, builds devices for
 * the kinds requested, and runs the callback. A page's frame is named by an id text that
 * PageSourceDeviceId writes and DisplayMediaInfoForDeviceId reads back, so the two must keep to
 * one format. The callback is moved along the way, which keeps the page from being answered twice.
 */
#include "browser/page/media_display_reply.h"

#include <v8.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "browser/api/page/frame_object.h"
#include "browser/page/media_names.h"
#include "browser/session_context.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/desktop_media_id.h"
#include "platform/content/frame_tree.h"
#include "platform/content/host_zoom_map.h"
#include "platform/content/page_zoom.h"
#include "platform/content/render_process_host.h"
#include "platform/content/browser_context.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
using content::MediaStreamDevice;
using content::MediaStreamRequestResult;
using content::MediaStreamType;
using platform::binding::ScriptArguments;

namespace {

void Fail(content::MediaResponseCallback callback) {
  std::move(callback).Run({}, MediaStreamRequestResult::kCaptureFailure, nullptr);
}

// Owns the request and the page's answer until the application replies;
// gone unreplied, it answers the page with a capture failure (posted: it
// may go while the isolate collects garbage).
class DisplayMediaReplyBinding {
 public:
  DisplayMediaReplyBinding(const content::MediaStreamRequest& request,
                           content::MediaResponseCallback callback)
      : request_(request), callback_(std::move(callback)) {}
  // After Run the callback is null, so a binding that has replied posts nothing here. Otherwise
  // the callback moves into the task and outlives this object.
  ~DisplayMediaReplyBinding() {
    // No loop left (the process is ending): nobody waits any more.
    if (!callback_ || !base::SequencedTaskRunner::HasCurrentDefault()) return;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&Fail, std::move(callback_)));
  }
  DisplayMediaReplyBinding(const DisplayMediaReplyBinding&) = delete;
  DisplayMediaReplyBinding& operator=(const DisplayMediaReplyBinding&) = delete;

  // Moving the callback out is what marks the request as answered. `request_` is passed by
  // reference, so the binding has to live until this returns.
  void Run(ScriptArguments* args) {
    AnswerDisplayMediaRequest(request_, args, std::move(callback_));
  }

 private:
  const content::MediaStreamRequest request_;
  content::MediaResponseCallback callback_;
};

// The value under `key`; false when reading it threw.
bool Read(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
          v8::Local<v8::Value>* out) {
  // A missing key is no failure: it reads as undefined. The read can run a getter of the
  // application's, and when that throws, its exception stays pending for the caller of the reply.
  return object->Get(isolate->GetCurrentContext(), platform::binding::StringToV8(isolate, key))
      .ToLocal(out);
}

// kNone means the value has another shape, so the caller goes on to try a frame; kFailed means a
// getter threw, so the caller stops without throwing a TypeError over the pending exception.
enum class Source { kNone, kDevice, kFailed };

// An {id, name} object with both strings gives a device of `type`.
Source ReadIdAndName(v8::Isolate* isolate, v8::Local<v8::Value> value, MediaStreamType type,
                     std::optional<MediaStreamDevice>* out) {
  if (!value->IsObject() || value->IsFunction()) return Source::kNone;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Value> id;
  v8::Local<v8::Value> name;
  if (!Read(isolate, object, kDisplayMediaIdKey, &id)) return Source::kFailed;
  if (!id->IsString()) return Source::kNone;
  if (!Read(isolate, object, kDisplayMediaNameKey, &name)) return Source::kFailed;
  if (!name->IsString()) return Source::kNone;
  MediaStreamDevice device;
  device.type = type;
  platform::binding::ConvertFromV8(isolate, id, &device.id);
  platform::binding::ConvertFromV8(isolate, name, &device.name);
  *out = std::move(device);
  return Source::kDevice;
}

// The live frame host of a frame object, or null.
content::RenderFrameHost* FrameHostOf(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (!value->IsObject()) return nullptr;
  PageFrame* frame = UnwrapNativeObject<PageFrame>(isolate, value);
  // A frame object without a host, or with a host that has no page, counts as no frame, so the
  // caller refuses it as a bad source.
  content::RenderFrameHost* host = frame ? frame->frame_host() : nullptr;
  return host && host->GetWebContents() ? host : nullptr;
}

// Splits "page:12:7:noecho" into 12 and 7: the prefix goes first, then the mark, then the colon
// divides the rest. The mark has to go before the numbers are read, or "7:noecho" would fail as a
// frame id. On false the outputs may be half written and must be ignored.
bool ParsePageSource(const std::string& id, int* process_id, int* frame_id) {
  std::string_view rest(id);
  if (rest.substr(0, kPageSourceIdPrefix.size()) != kPageSourceIdPrefix) return false;
  rest.remove_prefix(kPageSourceIdPrefix.size());
  // The length test keeps the unsigned subtraction from wrapping round on a short text.
  if (rest.size() >= kPageSourceNoEchoMark.size() &&
      rest.substr(rest.size() - kPageSourceNoEchoMark.size()) == kPageSourceNoEchoMark)
    rest.remove_suffix(kPageSourceNoEchoMark.size());
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  auto number = [](std::string_view text, int* out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
    // The whole text must be a number: "7x" stops early and is refused, and so are an empty text
    // and one too large for an int.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
  };
  return number(rest.substr(0, colon), process_id) && number(rest.substr(colon + 1), frame_id);
}

}  // namespace

std::string PageSourceDeviceId(int render_process_id, int render_frame_id,
                               bool disable_local_echo) {
  std::string id = std::string(kPageSourceIdPrefix) + std::to_string(render_process_id) + ":" +
                   std::to_string(render_frame_id);
  if (disable_local_echo) id += kPageSourceNoEchoMark;
  return id;
}

content::DisplayMediaInformation DisplayMediaInfoForDeviceId(const std::string& id) {
  content::DisplayMediaInformation info;
  int process_id = 0;
  int frame_id = 0;
  if (ParsePageSource(id, &process_id, &frame_id)) {
    // 2 stands for a page here; the branch further down gives 1 for a window and 0 for a screen.
    info.display_surface = 2;
    info.cursor = 2;
    // No page sets a capture handle here: none is given.
    content::RenderFrameHost* host = content::RenderFrameHost::FromID(process_id, frame_id);
    content::WebContents* page = host ? host->GetWebContents() : nullptr;
    content::StoragePartition* partition =
        page && page->GetBrowserContext() ? page->GetBrowserContext()->GetDefaultStoragePartition()
                                          : nullptr;
    if (partition && partition->GetHostZoomMap() && page->GetRenderViewHost()) {
      const base::Url& url = page->GetLastCommittedURL();
      const double level = partition->GetHostZoomMap()->GetZoomLevelForView(
          page->GetPrimaryMainFrame()->GetProcess()->GetID(),
          page->GetRenderViewHost()->GetRoutingID(), url.scheme(), url.host());
      // A factor of 1.25 becomes 125. Rounding absorbs floating-point residue, and the bounds
      // below keep NaN, infinity, zero and values beyond int32_t away from the cast, leaving
      // initial_zoom_level as it was.
      const double percent = std::round(content::ZoomLevelToZoomFactor(level) * 100);
      if (std::isfinite(percent) && percent > 0 && percent < 1e6)
        info.initial_zoom_level = static_cast<int32_t>(percent);
    }
    return info;
  }
  const content::DesktopMediaId source = content::DesktopMediaId::Parse(id);
  if (source.type == content::DesktopMediaId::Type::kScreen ||
      source.type == content::DesktopMediaId::Type::kWindow) {
    info.display_surface = source.type == content::DesktopMediaId::Type::kWindow ? 1 : 0;
    // A window of this runtime's own draws its pointer only while over it.
    info.cursor = source.window_id != 0 ? 2 : 1;
    return info;
  }
  info.cursor = 0;
  return info;
}

void AnswerDisplayMediaRequest(const content::MediaStreamRequest& request, ScriptArguments* args,
                               content::MediaResponseCallback callback) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> reply;
  // Replying with nothing, null or undefined is a way to decline: the page gets the capture
  // failure and the application no TypeError.
  if (!args->TakeNext(&reply) || reply->IsNullOrUndefined()) return Fail(std::move(callback));
  if (!reply->IsObject()) {
    args->ThrowTypeError(kDisplayMediaReplyError);
    return Fail(std::move(callback));
  }
  v8::Local<v8::Object> object = reply.As<v8::Object>();
  content::StreamDevices stream;

  if (request.video_type != MediaStreamType::kNone) {
    v8::Local<v8::Value> video;
    if (!Read(isolate, object, kDisplayMediaVideoKey, &video)) return Fail(std::move(callback));
    // An undefined video is left for the check at the end, whereas null is not: it is neither an
    // object with id and name nor a frame, and gets the TypeError below.
    if (!video->IsUndefined()) {
      const Source source = ReadIdAndName(isolate, video, request.video_type, &stream.video_device);
      if (source == Source::kFailed) return Fail(std::move(callback));
      if (source == Source::kNone) {
        content::RenderFrameHost* host = FrameHostOf(isolate, video);
        if (!host) {
          args->ThrowTypeError(kDisplayMediaVideoError);
          return Fail(std::move(callback));
        }
        MediaStreamDevice device;
        device.type = request.video_type;
        device.id = PageSourceDeviceId(host->GetProcess()->GetID(), host->GetRoutingID(),
                                       /*disable_local_echo=*/false);
        device.name = base::UTF16ToUTF8(host->GetWebContents()->GetTitle());
        stream.video_device = std::move(device);
      }
    }
  }

  if (request.audio_type != MediaStreamType::kNone) {
    v8::Local<v8::Value> audio;
    if (!Read(isolate, object, kDisplayMediaAudioKey, &audio)) return Fail(std::move(callback));
    // Audio may be left out even when requested; the reply can still succeed without it.
    if (!audio->IsUndefined()) {
      const Source source = ReadIdAndName(isolate, audio, request.audio_type, &stream.audio_device);
      if (source == Source::kFailed) return Fail(std::move(callback));
      if (source == Source::kNone) {
        MediaStreamDevice device;
        device.type = request.audio_type;
        if (content::RenderFrameHost* host = FrameHostOf(isolate, audio)) {
          v8::Local<v8::Value> echo;
          if (!Read(isolate, object, kDisplayMediaLocalEchoKey, &echo))
            return Fail(std::move(callback));
          // Only the boolean true keeps the local echo: a missing key, or a 1, adds the no-echo
          // mark.
          device.id = PageSourceDeviceId(host->GetProcess()->GetID(), host->GetRoutingID(),
                                         /*disable_local_echo=*/!echo->IsTrue());
          device.name = std::string(kTabAudioDeviceName);
        } else if (audio->IsString()) {
          platform::binding::ConvertFromV8(isolate, audio, &device.id);
          device.name = std::string(kSystemAudioDeviceName);
        } else {
          args->ThrowTypeError(kDisplayMediaAudioError);
          return Fail(std::move(callback));
        }
        stream.audio_device = std::move(device);
      }
    }
  }

  // Runs once both ids are settled and goes by the text alone, so an {id, name} reply with
  // "page:4:9" is described as a page just like a frame given directly.
  for (std::optional<MediaStreamDevice>* device : {&stream.video_device, &stream.audio_device}) {
    if (*device) (*device)->display_media_info = DisplayMediaInfoForDeviceId((*device)->id);
  }
  if (request.video_type != MediaStreamType::kNone && !stream.video_device) {
    args->ThrowTypeError(kDisplayMediaNoVideoError);
    return Fail(std::move(callback));
  }
  std::move(callback).Run({std::move(stream)}, MediaStreamRequestResult::kOk, nullptr);
}

// ---- The session's handler --------------------------------------------------------

void SessionContext::SetDisplayMediaRequestHandler(DisplayMediaRequestHandler handler) {
  display_media_handler_ = std::move(handler);
}

bool SessionContext::RunDisplayMediaRequestHandler(const content::MediaStreamRequest& request,
                                                   content::MediaResponseCallback callback) {
  // `callback` is destroyed unrun on this path, so the caller needs its own means to answer.
  if (!display_media_handler_) return false;
  auto binding = std::make_unique<DisplayMediaReplyBinding>(request, std::move(callback));
  // The reply owns the binding, so a reply dropped without being called destroys it, and the
  // destructor answers the page.
  DisplayMediaReply reply = base::BindOnce(
      [](std::unique_ptr<DisplayMediaReplyBinding> binding, ScriptArguments* args) {
        binding->Run(args);
      },
      std::move(binding));
  // A copy: the handler may replace itself while it runs.
  DisplayMediaRequestHandler handler = display_media_handler_;
  handler.Run(request, std::move(reply));
  // True says only that the handler was called; the answer may have come already or still be due.
  return true;
}

}  // namespace brivanel
