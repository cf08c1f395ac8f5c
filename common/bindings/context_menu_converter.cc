/*
 * Turns the native description of a context-menu click into a script object. The overload that
 * takes a frame pointer reduces it to ids and calls the one that takes ids, which creates the
 * object and fills it key by key. Flag words are expanded through tables of bits that run parallel
 * to tables of keys, and numeric types are looked up in name tables with a fallback for values out
 * of range. No state is kept; the one outside call is the clipboard reader, used while the edit
 * flags are built.
 */
#include "common/bindings/context_menu_converter.h"

#include <iterator>

#include <v8.h>

#include "common/bindings/container_converters.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/names.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/script_dictionary.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {

namespace content = platform::content;
using platform::binding::StringToV8;

namespace {

// The bits behind kMediaFlagKeys and kEditFlagKeys, in the same order.
constexpr uint32_t kMediaFlagBits[] = {
    content::kMediaInError,  content::kMediaPaused,    content::kMediaMuted,
    content::kMediaCanSave,  content::kMediaHasAudio,  content::kMediaLoop,
    content::kMediaControls, content::kMediaCanToggleControls,
    content::kMediaCanPrint, content::kMediaCanRotate, content::kMediaCanPictureInPicture,
    content::kMediaPictureInPicture, content::kMediaCanLoop,
};
// MediaFlagsToV8 walks both tables with one index, so a shorter bit table would be read past its
// end. This catches a difference in length but not two entries in the wrong order, which would put
// a bit under another key.
static_assert(std::size(kMediaFlagBits) == std::size(kMediaFlagKeys));

// A new edit flag needs an entry here and one at the same position in kEditFlagKeys.
constexpr uint32_t kEditFlagBits[] = {
    content::kCanUndo,   content::kCanRedo,   content::kCanCut,       content::kCanCopy,
    content::kCanPaste,  content::kCanDelete, content::kCanSelectAll, content::kCanEditRichly,
};
static_assert(std::size(kEditFlagBits) == std::size(kEditFlagKeys));

v8::Local<v8::Value> Bool(v8::Isolate* isolate, bool value) {
  return v8::Boolean::New(isolate, value);
}

v8::Local<v8::Value> Utf16(v8::Isolate* isolate, const std::u16string& text) {
  return platform::binding::Converter<std::u16string>::ToV8(isolate, text);
}

}  // namespace

// Entry 0 doubles as the fallback, so it must stay the name that suits an unknown type. Both -1
// and a value equal to the table's size give entry 0.
std::string_view MediaTypeText(int32_t media_type) {
  if (media_type < 0 || media_type >= static_cast<int32_t>(std::size(kMediaTypeNames)))
    return kMediaTypeNames[0];
  return kMediaTypeNames[media_type];
}

v8::Local<v8::Value> MediaTypeToV8(v8::Isolate* isolate, int32_t media_type) {
  return StringToV8(isolate, MediaTypeText(media_type));
}

// Every key is set, false ones included, so script can tell "off" from "not known". With
// kMediaPaused and kMediaLoop on, entries 1 and 5 are true and the other eleven false. Bits that
// have no table entry are dropped.
v8::Local<v8::Value> MediaFlagsToV8(v8::Isolate* isolate, uint32_t flags) {
  ScriptObjectBuilder builder(isolate);
  for (size_t i = 0; i < std::size(kMediaFlagKeys); ++i)
    builder.SetValue(kMediaFlagKeys[i], Bool(isolate, (flags & kMediaFlagBits[i]) != 0));
  return builder.Build();
}

// Works like MediaFlagsToV8 except for paste, which also depends on the clipboard at the moment of
// the call. An unset reader counts as an empty clipboard; it is tested first because calling an
// empty std::function throws.
v8::Local<v8::Value> EditFlagsToV8(v8::Isolate* isolate, uint32_t flags,
                                   const ClipboardTypesReader& clipboard_types) {
  ScriptObjectBuilder builder(isolate);
  for (size_t i = 0; i < std::size(kEditFlagKeys); ++i) {
    bool set = (flags & kEditFlagBits[i]) != 0;
    // Pasting needs something to paste; the clipboard is asked only then.
    if (set && kEditFlagBits[i] == content::kCanPaste)
      set = clipboard_types && !clipboard_types().empty();
    builder.SetValue(kEditFlagKeys[i], Bool(isolate, set));
  }
  return builder.Build();
}

// The optional is tested before it is read. Absent, negative and too large all give the same
// "none" name, so script cannot tell them apart.
std::string_view FormControlTypeText(std::optional<int32_t> type) {
  if (!type || *type < 0 || *type >= static_cast<int32_t>(std::size(kFormControlTypeNames)))
    return kFormControlNoneName;
  return kFormControlTypeNames[*type];
}

v8::Local<v8::Value> FormControlTypeToV8(v8::Isolate* isolate, std::optional<int32_t> type) {
  return StringToV8(isolate, FormControlTypeText(type));
}

// Script sees the keys in the order of the set calls below, so moving a line changes the
// enumeration order. Two values are more than plain copies: has_image_contents is reported only
// when the media type is an image, and the paste flag is combined with the clipboard's state by
// EditFlagsToV8.
v8::Local<v8::Value> ContextMenuParamsToV8(v8::Isolate* isolate,
                                           const content::ContextMenuParams& params,
                                           std::optional<FrameIds> frame,
                                           const ClipboardTypesReader& clipboard_types) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // A fresh object, so defining the keys meets no earlier property of the same name.
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  // A property script refuses is left out; the conversion itself never fails.
  (void)ScriptDictionary(isolate, object).SetGetter(kContextMenuFrameKey, frame, v8::DontEnum);
  // Defines an own data property instead of assigning, so a setter that a page put on
  // Object.prototype is not run.
  auto set = [&](std::string_view key, v8::Local<v8::Value> value) {
    // A text V8 could not create costs only its own key; the rest of the dictionary is still
    // delivered.
    if (value.IsEmpty()) return;
    (void)object->CreateDataProperty(context, StringToV8(isolate, key), value);
  };
  // Uses the possibly invalid text, so a malformed link still shows script what the page held.
  auto url = [&](const platform::base::Url& u) {
    return StringToV8(isolate, u.possibly_invalid_spec());
  };
  set(kXKey, v8::Integer::New(isolate, params.x));
  set(kYKey, v8::Integer::New(isolate, params.y));
  set(kLinkUrlKey, url(params.link_url));
  set(kLinkTextKey, Utf16(isolate, params.link_text));
  set(kPageUrlKey, url(params.page_url));
  set(kFrameUrlKey, url(params.frame_url));
  set(kSrcUrlKey, url(params.src_url));
  set(kMediaTypeKey, MediaTypeToV8(isolate, params.media_type));
  set(kMediaFlagsKey, MediaFlagsToV8(isolate, params.media_flags));
  set(kHasImageContentsKey,
      Bool(isolate, params.media_type == content::kContextMenuMediaImage &&
                        params.has_image_contents));
  set(kIsEditableKey, Bool(isolate, params.is_editable));
  set(kEditFlagsKey, EditFlagsToV8(isolate, params.edit_flags, clipboard_types));
  set(kSelectionTextKey, Utf16(isolate, params.selection_text));
  set(kTitleTextKey, Utf16(isolate, params.title_text));
  set(kAltTextKey, Utf16(isolate, params.alt_text));
  set(kSuggestedFilenameKey, Utf16(isolate, params.suggested_filename));
  set(kMisspelledWordKey, Utf16(isolate, params.misspelled_word));
  set(kSelectionRectKey, RectToV8(isolate, params.selection_rect));
  set(kDictionarySuggestionsKey, StringListToScriptArray(isolate, params.dictionary_suggestions));
  set(kSpellcheckEnabledKey, Bool(isolate, params.spellcheck_enabled));
  set(kFrameCharsetKey, StringToV8(isolate, params.frame_charset));
  set(kReferrerPolicyKey, ReferrerPolicyToV8(isolate, params.referrer_policy));
  set(kFormControlTypeKey, FormControlTypeToV8(isolate, params.form_control_type));
  set(kMenuSourceTypeKey, StringToV8(isolate, MenuSourceTypeText(params.source_type)));
  return object;
}

v8::Local<v8::Value> ContextMenuParamsToV8(v8::Isolate* isolate,
                                           const content::ContextMenuParams& params,
                                           content::RenderFrameHost* frame,
                                           const ClipboardTypesReader& clipboard_types) {
  std::optional<FrameIds> ids;
  // The ids are read now, while the pointer is good, and only they are passed on. Script may keep
  // the dictionary longer than the frame lives, so the pointer itself must not be stored. A null
  // frame leaves the optional empty.
  if (frame) ids = FrameIds{frame->GetProcess()->GetID(), frame->GetRoutingID()};
  return ContextMenuParamsToV8(isolate, params, ids, clipboard_types);
}

}  // namespace brivanel
