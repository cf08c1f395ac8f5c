// The page services the page object attaches to its platform page: its
// preferences, its zoom controller, the view of an offscreen page and the
// link of a webview guest to its embedder. Each is what the page object
// needs of it now; the rest comes with the services' own work. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/page/page_zoom_controller.h"
#include "browser/page/offscreen_widget_view.h"
#include "browser/ui/host_window.h"
#include "browser/ui/host_window_observer.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/callback.h"
#include "platform/base/command_line.h"
#include "platform/base/file_path.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/guest_delegate.h"
#include "platform/content/web_contents.h"
#include "platform/content/web_preferences.h"
#include "platform/content/widget_view.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace brivanel {

class WebPage;

enum class ImageAnimationPolicy : int32_t { kAnimate = 0, kAnimateOnce = 1, kNoAnimation = 2 };

// The web preferences of one platform page, read from the page options
// into typed fields with fixed defaults; a key that is absent, or whose
// value does not convert, keeps its field's default. The platform page owns
// them (its user data).
class PagePreferences : public platform::base::SupportsUserData::Data {
 public:
  // The runtime's one-byte flags at the end of the engine's record, by
  // index (9 is unused).
  enum EmbedderFlag : size_t {
    kFlagContextIsolation = 0,
    kFlagGuest = 1,
    kFlagEmbedderWindowHidden = 2,
    kFlagOffscreen = 3,
    kFlagNodeIntegration = 4,
    kFlagNodeInWorker = 5,
    kFlagNodeInSubFrames = 6,
    kFlagSpellcheck = 7,
    kFlagPlugins = 8,
    kFlagWebviewTag = 10,
  };

  // Attaches preferences read from `options` to `contents`, replacing any.
  // A guest page (of `embedder`, else of the embedder of the contents' page
  // object) whose embedder's preferences are offscreen is offscreen too.
  static PagePreferences* Create(platform::content::WebContents* contents,
                                 const ScriptDictionary& options,
                                 platform::content::WebContents* embedder = nullptr);
  static PagePreferences* FromWebPage(const platform::content::WebContents* contents);
  // Takes `contents`'s preferences away (tests).
  static void Remove(platform::content::WebContents* contents);
  // The renderer flags that `options` ask for (for pages not made yet).
  static uint32_t RendererFlagsFromOptions(const ScriptDictionary& options);

  // Resets every field, reads them all again and rebuilds the snapshot.
  void SetFromOptions(const ScriptDictionary& options);
  void ResetToDefaults();
  uint32_t RendererFlags() const;

  // The options as they were given.
  const platform::base::Value::Dict& options() const { return options_; }
  bool plugins() const { return f_.plugins; }
  bool experimental_features() const { return f_.experimental_features; }
  bool offscreen() const { return f_.offscreen; }
  std::optional<uint32_t> background_color() const { return background_color_; }
  // A page view's or page window's colour, kept with the preferences.
  void set_background_color(std::optional<uint32_t> color) { background_color_ = color; }
  bool keyboard_forwarding_off() const { return f_.keyboard_forwarding_off; }
  void set_keyboard_forwarding_off(bool off) { f_.keyboard_forwarding_off = off; }
  bool keep_full_screen_in_page() const { return f_.keep_full_screen_in_page; }
  bool background_throttling() const { return f_.background_throttling; }
  bool preferred_size_mode() const { return f_.preferred_size_mode; }
  const std::optional<platform::base::FilePath>& preload() const { return f_.preload; }
  bool web_security() const { return f_.web_security; }
  bool allow_running_insecure_content() const { return f_.allow_insecure_content; }
  bool javascript() const { return f_.javascript; }
  bool node_integration() const { return f_.node_integration; }
  bool context_isolation() const { return f_.context_isolation; }
  bool webview_tag() const { return f_.webview_tag; }
  // The explicit sandbox choice, if the options made one.
  std::optional<bool> sandbox() const { return f_.sandbox; }
  // Whether the page's renderer runs sandboxed: the explicit choice, else
  // unless Node.js runs in its pages or workers.
  bool IsSandboxed() const;
  bool node_in_subframes() const { return f_.node_in_subframes; }
  bool node_in_worker() const { return f_.node_in_worker; }
  bool spellcheck() const { return f_.spellcheck; }
  bool is_guest() const { return f_.guest; }
  // Whether subframes may send page traffic too (the main frame always can).
  bool subframe_ipc() const { return f_.subframe_ipc || f_.node_in_subframes; }
  // What a main frame's renderer for a page with the default preferences
  // is started with.
  static void AppendDefaultCommandLineSwitches(platform::base::CommandLine* command_line);
  // The switches of a renderer starting for this page: the sandbox choice,
  // the page's own arguments and switches, its document features and
  // Node.js in workers. A renderer that hosts a sub frame
  // (`flagged_process`) runs sandboxed unless the page lets Node.js into
  // sub frames. Rebuilds the snapshot.
  void AppendCommandLineSwitches(platform::base::CommandLine* command_line, bool flagged_process);
  // The page whose renderer process has that id, the one whose preferences
  // were made first when several share it; null for none.
  static platform::content::WebContents* FindWebPageByRenderProcess(int process_id);
  ImageAnimationPolicy image_animation_policy() const { return image_animation_policy_; }
  // "animate", "animateOnce" or "noAnimation"; any other text answers
  // false and leaves the policy.
  bool ParseImageAnimationPolicy(std::string_view text);
  // The page's script may open no window.
  bool disable_popups() const { return f_.disable_popups; }

  // Writes the page's own values into the platform's record (after the
  // browser client's defaults, so they win): script, images, security,
  // autoplay, fonts and their sizes, the text encoding, the code cache and
  // the runtime's flags; whether drops may load, into `renderer`.
  void OverrideRendererPreferences(platform::content::WebPreferences* preferences,
                                   platform::content::RendererPreferences* renderer) const;

  // A dictionary of the values script may read back, rebuilt after every
  // read of the options and every renderer launch.
  void SaveLastPreferences();
  platform::base::Value::Dict GetLastPreferences() const { return snapshot_.Clone(); }

  PagePreferences(const PagePreferences&) = delete;
  PagePreferences& operator=(const PagePreferences&) = delete;
  ~PagePreferences() override;

 private:
  // Every field the options set, at its default.
  struct Fields {
    bool plugins = false;
    bool experimental_features = false;
    bool node_integration = false;
    bool node_in_subframes = false;
    bool node_in_worker = false;
    bool keep_full_screen_in_page = false;
    bool webview_tag = false;
    std::optional<bool> sandbox;
    bool context_isolation = true;
    bool javascript = true;
    bool images = true;
    bool text_areas_resizable = true;
    bool webgl = false;
    bool background_throttling = true;
    // On unless a page turns it off: off, its documents may read any
    // origin.
    bool web_security = true;
    bool allow_insecure_content = false;
    bool offscreen = false;
    bool navigate_on_drop = false;
    int32_t autoplay_policy = 0;
    // Generic family ("standard", "serif", ...) -> family name.
    std::map<std::string, std::string> font_families;
    std::optional<int32_t> default_font_size;
    std::optional<int32_t> default_monospace_font_size;
    std::optional<int32_t> minimum_font_size;
    std::optional<std::string> default_encoding;
    std::vector<std::string> additional_arguments;
    std::vector<std::string> command_line_switches;
    bool disable_popups = false;
    bool disable_dialogs = false;
    bool safe_dialogs = false;
    std::optional<std::string> safe_dialogs_message;
    bool keyboard_forwarding_off = false;
    std::optional<std::string> enable_document_features;
    std::optional<std::string> disable_document_features;
    std::optional<platform::base::FilePath> preload;
    bool guest = false;
    int32_t code_cache = 0;
    bool spellcheck = true;
    // Ours, beyond the common set.
    bool subframe_ipc = false;
    bool preferred_size_mode = false;
  };

  PagePreferences();
  bool EmbedderWindowHidden() const;

  platform::content::WebContents* contents_ = nullptr;
  platform::base::Value::Dict options_;
  Fields f_;
  std::optional<uint32_t> background_color_;
  ImageAnimationPolicy image_animation_policy_ = ImageAnimationPolicy::kAnimate;
  platform::base::Value::Dict snapshot_;
};

// Fills the per-script default font families of `preferences` from the
// engine's default-font resources (the same for every page).
void ApplyDefaultFontFamilies(platform::content::WebPreferences* preferences);

// The contents view of an offscreen page: keeps the page's offscreen
// settings (transparency, painting, frame rate, the paint callback) while
// the page has no widget view, makes the widget views, passes the page's
// requests on to the current one and keeps its size the owner window's.
// It owns neither the window, the contents nor the widget views.
class OffscreenContentsView : public platform::content::ContentsView,
                              public HostWindowObserver {
 public:
  using PaintCallback = platform::base::RepeatingCallback<void(const platform::ui::Rect&,
                                                               const platform::ui::Image&)>;
  OffscreenContentsView(bool transparent, PaintCallback paint);
  ~OffscreenContentsView() override;

  bool transparent() const { return transparent_; }
  void SetWebContents(platform::content::WebContents* contents);
  platform::content::WebContents* web_contents() const { return contents_.get(); }
  void SetOwnerWindow(HostWindow* window);
  HostWindow* owner_window() const { return owner_window_.get(); }
  void SetPainting(bool painting);
  bool IsPainting() const;
  // Stored as given; the widget view clamps.
  void SetFrameRate(int rate);
  int GetFrameRate() const;
  // The current widget view (the page's main widget's), or null.
  OffscreenWidgetView* GetWidgetView() const;
  platform::ui::Rect GetContainerBounds() const;
  // The view for a popup or child widget of the page.
  OffscreenWidgetView* CreateViewForChildWidget(platform::content::RenderWidgetHost* host);

  // ContentsView
  platform::content::WidgetView* CreateViewForWidget(platform::content::RenderWidgetHost* host) override;
  void OnRenderViewReady() override;

  // HostWindowObserver
  void OnWindowResize() override;
  void OnWindowClosed() override;

 private:
  platform::ui::Size OwnerSize() const;
  void StopObservingWindow();

  const bool transparent_;
  PaintCallback paint_;
  platform::base::WeakPtr<platform::content::WebContents> contents_;
  platform::base::WeakPtr<HostWindow> owner_window_;
  bool painting_ = true;
  int frame_rate_ = 60;
};

// Links a webview guest page to its embedder, makes the pages the guest's
// script opens, and makes the guest's zoom follow the embedder's. The
// embedder is held weakly: it may go first, and is then none.
class GuestPageDelegate : public platform::content::GuestDelegate, public ZoomObserver {
 public:
  GuestPageDelegate(platform::content::WebContents* embedder, WebPage* guest);
  ~GuestPageDelegate() override;

  platform::content::WebContents* embedder() const { return embedder_.get(); }
  WebPage* guest() const { return guest_; }
  // Follows `embedder`'s zoom from now on, and no earlier embedder's: the
  // zoom part of attaching the guest.
  void FollowEmbedderZoom(platform::content::WebContents* embedder);
  // Shows the guest in the frame of `embedder` with `frame_routing_id`
  // (in the process of the embedder's main frame), then follows the
  // embedder's zoom. Refused, with the text of the Error to throw and
  // nothing changed, when that is no frame of the embedder's page or the
  // guest would end up inside itself (the embedder is the guest, or is
  // shown in or embedded by it); empty on success.
  std::string_view AttachToEmbedder(platform::content::WebContents* embedder,
                                    int32_t frame_routing_id);
  bool observing_embedder_zoom() const { return embedder_zoom_ != nullptr; }
  void StopObservingEmbedderZoom();

  // GuestDelegate: a page the guest opened, on the embedder's window and
  // shown unless it starts hidden; none once the embedder is gone.
  std::unique_ptr<platform::content::WebContents> CreateNewGuestPage(
      const platform::content::WebContents::CreateParams& params) override;
  platform::base::WeakPtr<platform::content::GuestDelegate> GetWeakPtr() override;

  // ZoomObserver.
  void OnZoomChanged(const ZoomChange& change) override;
  void OnZoomControllerDestroyed(PageZoomController* controller) override;

 private:
  PageZoomController* GuestZoomController() const;

  platform::base::WeakPtr<platform::content::WebContents> embedder_;
  PageZoomController* embedder_zoom_ = nullptr;
  WebPage* const guest_;
  platform::base::WeakPtrFactory<platform::content::GuestDelegate> weak_factory_{this};
};

}  // namespace brivanel
