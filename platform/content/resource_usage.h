// What a renderer's resource cache holds, per kind of resource.
#pragma once

#include <cstdint>

namespace platform::content {

struct ResourceTypeStat {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t live_size = 0;
};

struct ResourceUsage {
  ResourceTypeStat images;
  ResourceTypeStat css_style_sheets;
  ResourceTypeStat scripts;
  ResourceTypeStat xsl_style_sheets;
  ResourceTypeStat fonts;
  ResourceTypeStat other;
};

}  // namespace platform::content
