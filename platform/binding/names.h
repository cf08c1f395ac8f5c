// Fixed texts of the binding library: the argument errors that bound native
// methods raise. Every user reads them from here.
#pragma once

#include <string_view>

namespace platform::binding {

// The receiver's native object is gone.
inline constexpr std::string_view kDestroyedObjectError = "Object has been destroyed";
static_assert(kDestroyedObjectError.size() == 25);

// The receiver is a script object of another class; the class name follows.
inline constexpr std::string_view kWrongReceiverPrefix =
    "Illegal invocation: this method's receiver is not an instance of ";
static_assert(kWrongReceiverPrefix.size() == 65);

// The receiver is of another class and the method names no class.
inline constexpr std::string_view kIllegalInvocation = "Illegal invocation";
static_assert(kIllegalInvocation.size() == 18);

// A property accessor's value could not be converted.
inline constexpr std::string_view kPropertyAccessorError =
    "Error processing a property accessor's value.";
static_assert(kPropertyAccessorError.size() == 45);

// A method was called with fewer arguments than it takes.
inline constexpr std::string_view kInsufficientArguments = "Insufficient number of arguments.";
static_assert(kInsufficientArguments.size() == 33);

// An argument failed to convert: its zero-based index and its script type
// are appended where the two parts meet.
inline constexpr std::string_view kArgumentErrorBeforeIndex = "Error processing argument at index ";
inline constexpr std::string_view kArgumentErrorBeforeType = ", conversion failure from ";
static_assert(kArgumentErrorBeforeIndex.size() + kArgumentErrorBeforeType.size() == 61);

}  // namespace platform::binding
