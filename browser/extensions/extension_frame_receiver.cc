/*
 * Walks from the frame to its contents, to the outermost contents and to their page, and ends
 * quietly where one is missing.
 */
#include "browser/extensions/extension_frame_receiver.h"

#include "browser/api/page/web_page.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {

// static
void ExtensionFrameReceiver::OnContentRestrictions(platform::content::RenderFrameHost* frame,
                                                   uint32_t restrictions) {
  // The bit has the value 8, so reports of 8 or 12 stop here and one of 4 goes on.
  if (!frame || (restrictions & kSilentRestrictionBit)) return;
  platform::content::WebContents* contents = frame->GetWebContents();
  if (!contents) return;
  // A guest's report is its embedder's page's.
  if (platform::content::WebContents* outermost = contents->GetOutermostWebContents())
    contents = outermost;
  if (WebPage* page = WebPage::FromContents(contents)) page->OnExtensionNotice();
}

}  // namespace brivanel
