// A view class's metadata: its name and its parent class's name, so that
// tools walking a view tree can tell a class and what it specialises.
#pragma once

#include <string_view>

namespace platform::views {

struct ClassMetadata {
  std::string_view class_name;
  std::string_view parent_class_name;
};

}  // namespace platform::views
