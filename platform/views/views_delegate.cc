/*
 * Keeps one process-wide pointer, set by the constructor and cleared by the destructor, so a
 * second delegate can be built only after the first is gone.
 */
#include "platform/views/views_delegate.h"

#include "platform/base/logging.h"

namespace platform::views {
namespace {
ViewsDelegate* g_instance = nullptr;
}  // namespace

ViewsDelegate* ViewsDelegate::GetInstance() { return g_instance; }

ViewsDelegate::ViewsDelegate() {
  CHECK(!g_instance) << "one views delegate at a time";
  g_instance = this;
}

ViewsDelegate::~ViewsDelegate() {
  if (g_instance == this) g_instance = nullptr;
}

}  // namespace platform::views
