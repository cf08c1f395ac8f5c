/*
 * Decides storage access from the origins and schemes of a frame and its top frame. The
 * constructor installs the object as its frame's settings client, and OnDestruct takes it out
 * again and frees it. In between, AllowStorageAccess reads the four values from the live frames
 * and hands them to AllowStorageFor, which needs no frame and keeps no state.
 */
#include "renderer/content_settings_observer.h"

#include <array>

#include "platform/content/scheme_registry.h"

namespace brivanel {
namespace {

// The URL library's own standard schemes.
constexpr std::array<std::string_view, 6> kBuiltInStandardSchemes = {"http", "https", "ws",
                                                                     "wss",  "ftp",   "file"};

// A "null" origin counts as opaque unless its URL is a valid file one: "null" with a data URL is
// opaque, "null" with a file URL is not.
bool IsOpaque(std::string_view origin, const platform::base::Url& origin_url) {
  if (origin != "null") return false;
  return !(origin_url.is_valid() && origin_url.SchemeIs("file"));
}

}  // namespace

ContentSettingsObserver::ContentSettingsObserver(platform::content::RenderFrame* frame)
    : platform::content::RenderFrameObserver(frame) {
  frame->GetWebFrame()->SetContentSettingsClient(this);
}

ContentSettingsObserver::~ContentSettingsObserver() = default;

void ContentSettingsObserver::OnDestruct() {
  if (platform::content::RenderFrame* frame = render_frame()) {
    // Another client may have been installed since the constructor ran, so only this object's own
    // registration is cleared; left in place, it would point to freed memory.
    if (frame->GetWebFrame()->GetContentSettingsClient() == this)
      frame->GetWebFrame()->SetContentSettingsClient(nullptr);
  }
  delete this;
}

bool ContentSettingsObserver::AllowStorageAccess(platform::content::WebStorageKind) {
  platform::content::RenderFrame* frame = render_frame();
  if (!frame) return false;
  platform::content::WebLocalFrame* web_frame = frame->GetWebFrame();
  platform::content::WebLocalFrame* top = web_frame->Top();
  return AllowStorageFor(web_frame->GetSecurityOrigin(), web_frame->GetOriginURL(),
                         top->GetSecurityOrigin(), top->GetOriginURL());
}

bool ContentSettingsObserver::AllowStorageFor(std::string_view origin,
                                              const platform::base::Url& origin_url,
                                              std::string_view top_origin,
                                              const platform::base::Url& top_origin_url) {
  // The top frame counts only here: an https frame under an opaque top frame is refused, but the
  // top frame's scheme is not tested.
  if (IsOpaque(origin, origin_url) || IsOpaque(top_origin, top_origin_url)) return false;
  if (!origin_url.is_valid()) return false;
  return IsStandardScheme(origin_url.scheme());
}

bool ContentSettingsObserver::IsStandardScheme(std::string_view scheme) {
  for (std::string_view known : kBuiltInStandardSchemes)
    if (scheme == known) return true;
  for (const platform::content::StandardScheme& registered : platform::content::GetStandardSchemes())
    if (scheme == registered.scheme) return true;
  return false;
}

}  // namespace brivanel
