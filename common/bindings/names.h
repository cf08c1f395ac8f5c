// Fixed texts of the binding layer.
#pragma once

#include <string_view>

#include "platform/binding/names.h"

namespace brivanel {

// Using an object whose native side is gone: one text everywhere.
inline constexpr std::string_view kDestroyedObjectError = platform::binding::kDestroyedObjectError;

// A one-time callback given to script was called a second time.
inline constexpr std::string_view kOneTimeCallbackError =
    "A one-time callback cannot be called twice.";
static_assert(kOneTimeCallbackError.size() == 43);

// The method a window or view class may define to run once its native
// object is bound.
inline constexpr std::string_view kInitMethodKey = "_init";
static_assert(kInitMethodKey.size() == 5);

// The destroy methods every window object carries on its prototype.
inline constexpr std::string_view kDestroyMethodName = "destroy";
inline constexpr std::string_view kIsDestroyedMethodName = "isDestroyed";

// V8 flags the runtime always sets; the JavaScript-flags switch's value
// follows directly.
inline constexpr std::string_view kV8FlagsPrefix = "--baseline-batch-compilation ";
static_assert(kV8FlagsPrefix.size() == 29);
inline constexpr std::string_view kJsFlagsSwitch = "js-flags";

// Thrown when a value cannot be written as a structured clone.
inline constexpr std::string_view kCloneFailedError = "The value could not be cloned.";
static_assert(kCloneFailedError.size() == 30);

// The class name of the native image object.
inline constexpr std::string_view kScriptImageTypeName = "ScriptImage";
static_assert(kScriptImageTypeName.size() == 11);

// Events: the emitter's method that native code calls by name, the event
// object's class name, its prevent-default method and its read-only flag.
inline constexpr std::string_view kEmitMethodName = "emit";
static_assert(kEmitMethodName.size() == 4);
inline constexpr std::string_view kScriptEventTypeName = "Event";
inline constexpr std::string_view kPreventDefaultMethodName = "preventDefault";
inline constexpr std::string_view kDefaultPreventedPropertyName = "defaultPrevented";

// The event-emitter module and the one function it exports, through which
// the built-in initialisation script hands over the emitter prototype.
inline constexpr std::string_view kEventEmitterModuleName = "event_emitter";
inline constexpr std::string_view kSetEventEmitterPrototypeName = "setEventEmitterPrototype";
static_assert(kSetEventEmitterPrototypeName.size() == 24 &&
              kSetEventEmitterPrototypeName.ends_with("rototype"));

}  // namespace brivanel
