// The texts a window-open event gives for each disposition, the values
// without a text of their own (0, current and singleton tab, above 7)
// among them.
#include <gtest/gtest.h>

#include "browser/api/page/web_page_bindings.h"
#include "browser/api/page/web_page_module_names.h"

namespace brivanel {
namespace {

TEST(WindowOpenDispositionTest, TextsOfDispositionsZeroToEight) {
  const std::string_view expected[] = {
      kDispositionOther,         kDispositionOther,     kDispositionOther,
      kDispositionForegroundTab, kDispositionBackgroundTab, kDispositionNewPopup,
      kDispositionNewWindow,     kDispositionSaveToDisk, kDispositionOther,
  };
  for (int disposition = 0; disposition < static_cast<int>(std::size(expected)); ++disposition) {
    SCOPED_TRACE(disposition);
    EXPECT_EQ(WindowOpenDispositionText(disposition), expected[disposition]);
  }
  EXPECT_EQ(WindowOpenDispositionText(-1), kDispositionOther);
}

}  // namespace
}  // namespace brivanel
