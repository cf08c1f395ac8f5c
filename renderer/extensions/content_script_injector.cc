/*
 * Runs the matching content scripts of the process-wide ContentScriptSet in one frame. The three
 * document-time notifications lead into Inject, which walks the set in order, picks what is due at
 * that time and runs it through RunInWorld. Because execution is synchronous, each run can change
 * the frame or the set before the walk goes on, and Inject checks for that between steps. The two
 * context notifications set up and release the extension's API in the worlds that the set assigns
 * to extensions.
 */
#include "renderer/extensions/content_script_injector.h"

#include <utility>
#include <vector>

#include "common/extensions/content_style_script.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/extensions/script_context_hooks.h"

namespace brivanel {

namespace {

namespace content = platform::content;

// Returns only after the sources have run, with no completion callback. The caller must assume
// that the frame may be gone by then.
void RunInWorld(content::WebLocalFrame* frame, int32_t world_id,
                std::vector<content::WebScriptSource> sources) {
  content::ScriptExecutionParams params;
  params.world_id = world_id;
  params.sources = std::move(sources);
  params.timing = content::ScriptExecutionParams::Timing::kSynchronous;
  frame->RequestExecuteScript(std::move(params), {});
}

}  // namespace

void ContentScriptInjector::Create(content::RenderFrame* frame) { new ContentScriptInjector(frame); }

void ContentScriptInjector::DidCreateScriptContext(v8::Local<v8::Context> context,
                                                   int32_t world_id) {
  // Whether the world was made for a content script, a style or the
  // browser's injection, it is the extension's: it gets the extension's
  // API before anything runs in it.
  const std::string* extension_id = ContentScriptSet::Get().ExtensionOfWorld(world_id);
  if (!extension_id || !render_frame()) return;
  DidCreateExtensionScriptContext(render_frame(), context, *extension_id,
                                  ExtensionContextType::kContentScript);
}

void ContentScriptInjector::WillReleaseScriptContext(v8::Local<v8::Context> context,
                                                     int32_t world_id) {
  if (!ContentScriptSet::Get().ExtensionOfWorld(world_id) || !render_frame()) return;
  WillReleaseExtensionScriptContext(render_frame(), context);
}

void ContentScriptInjector::Inject(ContentScriptRunAt run_at) {
  content::RenderFrame* frame = render_frame();
  if (!frame || frame->IsErrorDocument()) return;
  const ContentScriptSet& set = ContentScriptSet::Get();
  if (set.scripts().empty()) return;
  content::WebLocalFrame* web_frame = frame->GetWebFrame();
  v8::Isolate* isolate = web_frame->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> main = web_frame->MainWorldScriptContext();
  if (main.IsEmpty()) return;
  const platform::base::Url url = web_frame->GetDocumentURL();
  const platform::base::Url origin_url = web_frame->GetOriginURL();
  const std::string origin = web_frame->GetSecurityOrigin();
  const bool main_frame = frame->IsMainFrame();
  // What a script does may take the frame (and this observer) away, end
  // its document or bring new scripts: the walk stops there, touching
  // nothing of this object.
  platform::base::WeakPtr<content::RenderFrame> weak_frame = frame->GetWeakPtr();
  // Identifies the document by its main world context. A persistent handle is kept because the
  // comparison is made again after scripts have run.
  const v8::Global<v8::Context> document(isolate, main);
  const uint64_t generation = set.generation();
  // The weak pointer is tested first, so a lost frame is not dereferenced. The set itself is never
  // destroyed, but Set replaces its scripts, and a changed generation means that references and
  // indexes into them no longer hold.
  const auto still_here = [&]() {
    return weak_frame && set.generation() == generation &&
           weak_frame->GetWebFrame()->MainWorldScriptContext() == document.Get(isolate);
  };
  for (size_t index = 0; index < set.scripts().size(); ++index) {
    if (!still_here()) return;
    const ContentScript& script = set.scripts()[index];
    if (!script.MatchesFrame(url, origin_url, main_frame)) continue;
    const content::ContentScriptItem& item = script.item;
    // Styles ignore the item's own run_at. An item with run_at 2 and both kinds of text gets its
    // styles in the pass for 0 and its scripts in the pass for 2; with run_at 0 both go in one
    // pass, styles first.
    const bool styles_now = run_at == ContentScriptRunAt::kDocumentStart && !item.css_texts.empty();
    const bool scripts_now =
        static_cast<int32_t>(run_at) == item.run_at && !item.js_texts.empty();
    if (!styles_now && !scripts_now) continue;
    // The world takes the page's origin, as the preload's does; its name
    // tells the extension's worlds apart in the DevTools.
    content::IsolatedWorldInfo info;
    info.security_origin = origin;
    info.human_readable_name = item.extension_id;
    info.stable_id = item.extension_id;
    web_frame->SetIsolatedWorldInfo(item.world_id, std::move(info));
    if (styles_now) {
      std::vector<content::WebScriptSource> sources;
      // css_keys runs parallel to css_texts and must be at least as long; js_urls stands in the
      // same relation to js_texts below.
      for (size_t i = 0; i < item.css_texts.size(); ++i)
        sources.push_back({BuildInsertStyleScript(item.css_keys[i], item.css_texts[i]), {}});
      const int32_t world_id = item.world_id;
      RunInWorld(weak_frame->GetWebFrame(), world_id, std::move(sources));
      if (!still_here()) return;
    }
    if (scripts_now) {
      const content::ContentScriptItem& current = set.scripts()[index].item;
      std::vector<content::WebScriptSource> sources;
      for (size_t i = 0; i < current.js_texts.size(); ++i)
        sources.push_back({current.js_texts[i], platform::base::Url(current.js_urls[i])});
      // main_world moves only the scripts: the item's styles are inserted from the isolated world
      // either way.
      RunInWorld(weak_frame->GetWebFrame(),
                 current.main_world ? content::kMainWorldId : current.world_id,
                 std::move(sources));
    }
  }
}

}  // namespace brivanel
