// The page services the page object attaches to its platform page: its
// preferences, its zoom controller, the view of an offscreen page and the
// link of a webview guest to its embedder. Each is what the page object
// needs of it now; the rest comes with the services' own work. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "browser/ui/host_window.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/callback.h"
#include "platform/base/command_line.h"
#include "platform/base/file_path.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"
#include "platform/content/web_preferences.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace brivanel {

class WebPage;

enum class ImageAnimationPolicy : int32_t { kAnimate = 0, kAnimateOnce = 1, kNoAnimation = 2 };

// The web preferences of one platform page, read from the page options.
class PagePreferences : public platform::base::SupportsUserData::Data {
 public:
  // Attaches preferences read from `options` to `contents`, replacing any.
  static PagePreferences* Create(platform::content::WebContents* contents,
                                 const ScriptDictionary& options);
  static PagePreferences* FromWebPage(const platform::content::WebContents* contents);
  // Takes `contents`'s preferences away (tests).
  static void Remove(platform::content::WebContents* contents);
  // The renderer flags that `options` ask for (for pages not made yet).
  static uint32_t RendererFlagsFromOptions(const ScriptDictionary& options);

  // Resets every field and reads them again.
  void SetFromOptions(const ScriptDictionary& options);
  uint32_t RendererFlags() const;

  const platform::base::Value::Dict& options() const { return options_; }
  bool offscreen() const { return offscreen_; }
  std::optional<uint32_t> background_color() const { return background_color_; }
  // A page view's or page window's colour, kept with the preferences.
  void set_background_color(std::optional<uint32_t> color) { background_color_ = color; }
  bool keyboard_forwarding_off() const { return keyboard_forwarding_off_; }
  bool keep_full_screen_in_page() const { return keep_full_screen_in_page_; }
  bool preferred_size_mode() const { return preferred_size_mode_; }
  const std::optional<platform::base::FilePath>& preload() const { return preload_; }
  bool web_security() const { return web_security_; }
  bool javascript() const { return javascript_; }
  bool node_integration() const { return node_integration_; }
  bool context_isolation() const { return context_isolation_; }
  // The explicit sandbox choice, if the options made one.
  std::optional<bool> sandbox() const { return sandbox_; }
  // Whether the page's renderer runs sandboxed: the explicit choice, else
  // unless Node.js runs in its pages or workers.
  bool IsSandboxed() const;
  bool node_in_subframes() const { return node_in_subframes_; }
  bool node_in_worker() const { return node_in_worker_; }
  bool spellcheck() const { return spellcheck_; }
  // Whether subframes may send page traffic too (the main frame always can).
  bool subframe_ipc() const { return subframe_ipc_ || node_in_subframes_; }
  // What a main frame's renderer for a page with the default preferences
  // is started with.
  static void AppendDefaultCommandLineSwitches(platform::base::CommandLine* command_line);
  // The switches of a renderer starting for this page: the sandbox choice
  // and Node.js in workers. A renderer started for one of the page's sub
  // frames (`is_sub_frame`) runs sandboxed unless the page lets Node.js
  // into sub frames.
  void AppendCommandLineSwitches(platform::base::CommandLine* command_line,
                                 bool is_sub_frame) const;
  // The page whose renderer process has that id, the one whose preferences
  // were made first when several share it; null for none.
  static platform::content::WebContents* FindWebPageByRenderProcess(int process_id);
  ImageAnimationPolicy image_animation_policy() const { return image_animation_policy_; }
  // "animate", "animateOnce" or "noAnimation"; any other text answers
  // false and leaves the policy.
  bool ParseImageAnimationPolicy(std::string_view text);
  // The page's script may open no window.
  bool disable_popups() const { return disable_popups_; }

  // Writes the page's own values into the platform's record (after the
  // browser client's defaults, so they win): script, web security, image
  // animation, fonts and their sizes, the text encoding.
  void OverrideRendererPreferences(platform::content::WebPreferences* preferences,
                                   platform::content::RendererPreferences* renderer) const;

 private:
  PagePreferences();
  // Reset by assigning a fresh object: the list keeps each by address.
  PagePreferences(PagePreferences&&) = delete;
  PagePreferences& operator=(PagePreferences&&) = default;
 public:
  ~PagePreferences() override;

 private:
  platform::content::WebContents* contents_ = nullptr;

  platform::base::Value::Dict options_;
  bool offscreen_ = false;
  std::optional<uint32_t> background_color_;
  bool keyboard_forwarding_off_ = false;
  bool keep_full_screen_in_page_ = false;
  bool preferred_size_mode_ = false;
  std::optional<platform::base::FilePath> preload_;
  bool web_security_ = true;
  bool javascript_ = true;
  bool node_integration_ = false;
  bool context_isolation_ = true;
  std::optional<bool> sandbox_;
  bool node_in_subframes_ = false;
  bool node_in_worker_ = false;
  bool spellcheck_ = true;
  bool subframe_ipc_ = false;
  ImageAnimationPolicy image_animation_policy_ = ImageAnimationPolicy::kAnimate;
  bool disable_popups_ = false;
  // Generic family ("standard", "serif", ...) -> family name.
  std::map<std::string, std::string> font_families_;
  std::optional<int32_t> default_font_size_;
  std::optional<int32_t> default_monospace_font_size_;
  std::optional<int32_t> minimum_font_size_;
  std::optional<std::string> default_encoding_;
};

// Fills the per-script default font families of `preferences` from the
// engine's default-font resources (the same for every page).
void ApplyDefaultFontFamilies(platform::content::WebPreferences* preferences);

// The page's zoom: for now its default factor only.
class PageZoomController : public platform::base::SupportsUserData::Data {
 public:
  // The controller of `contents`, attached when it has none.
  static PageZoomController* GetOrCreate(platform::content::WebContents* contents);
  static PageZoomController* FromWebContents(const platform::content::WebContents* contents);

  void SetDefaultZoomFactor(double factor) { default_zoom_factor_ = factor; }
  double default_zoom_factor() const { return default_zoom_factor_; }

 private:
  PageZoomController() = default;
  double default_zoom_factor_ = 1.0;
};

// The view of an offscreen page: state only until pages are painted.
class OffscreenContentsView {
 public:
  using PaintCallback = platform::base::RepeatingCallback<void(const platform::ui::Rect&,
                                                               const platform::ui::Image&)>;
  OffscreenContentsView(bool transparent, PaintCallback paint);
  ~OffscreenContentsView();

  bool transparent() const { return transparent_; }
  void SetWebContents(platform::content::WebContents* contents);
  platform::content::WebContents* web_contents() const { return contents_.get(); }
  void SetOwnerWindow(HostWindow* window);
  HostWindow* owner_window() const { return owner_window_.get(); }
  void SetPainting(bool painting) { painting_ = painting; }
  bool IsPainting() const { return painting_; }
  void SetFrameRate(int rate) { frame_rate_ = rate; }
  int GetFrameRate() const { return frame_rate_; }
  // Hands a frame to the paint callback.
  void Paint(const platform::ui::Rect& dirty, const platform::ui::Image& frame);

 private:
  const bool transparent_;
  PaintCallback paint_;
  platform::base::WeakPtr<platform::content::WebContents> contents_;
  platform::base::WeakPtr<HostWindow> owner_window_;
  bool painting_ = true;
  int frame_rate_ = 60;
};

// Links a webview guest page to its embedder. The embedder is held weakly:
// it may go first, and is then none.
class GuestPageDelegate {
 public:
  GuestPageDelegate(platform::content::WebContents* embedder, WebPage* guest);
  ~GuestPageDelegate();

  platform::content::WebContents* embedder() const { return embedder_.get(); }
  WebPage* guest() const { return guest_; }
  bool observing_embedder_zoom() const { return observing_embedder_zoom_; }
  void StopObservingEmbedderZoom() { observing_embedder_zoom_ = false; }

 private:
  platform::base::WeakPtr<platform::content::WebContents> embedder_;
  WebPage* const guest_;
  bool observing_embedder_zoom_ = true;
};

}  // namespace brivanel
