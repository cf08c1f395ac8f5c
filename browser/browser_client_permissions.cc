// The browser client's permission hooks (links to external applications
// and page notifications, each decided by the page's permission helper),
// the device delegates and the debugging server's delegate.
#include <utility>

#include "browser/browser_client.h"
#include "browser/api/page/web_page.h"
#include "browser/devices/hid_access_delegate.h"
#include "browser/devices/serial_access_delegate.h"
#include "browser/devices/usb_access_delegate.h"
#include "browser/devices/bluetooth_access_delegate.h"
#include "browser/devtools/devtools_server_delegate.h"
#include "browser/page/external_link_opener.h"
#include "browser/page/page_permission_helper.h"
#include "platform/base/task_runner.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;

// The return value says nothing about the outcome: the decision is made in a posted task, after
// this call has returned true. The three unnamed parameters play no part in it. Null contents turn
// into a null weak pointer, and the task then ends without asking.
bool BrowserClient::HandleExternalProtocol(const base::Url& url, content::WebContents* contents,
                                           int, bool, bool, int initiator_process_id,
                                           int initiator_routing_id) {
  // The request owns copies of what it needs; the page and the initiating
  // document are looked up again when it runs.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::Url url, base::WeakPtr<content::WebContents> contents, int process_id,
         int routing_id) {
        // Only pages of the application ask; anything else is dropped.
        if (!contents || !WebPage::FromContents(contents.get())) return;
        PagePermissionHelper* helper = PagePermissionHelper::GetOrCreate(contents.get());
        // Looked up by its ids because the frame may be gone by the time the task runs; a pointer
        // kept from the call could dangle.
        content::RenderFrameHost* frame = content::RenderFrameHost::FromID(process_id, routing_id);
        // An initiator that has gone, or that belongs to another page, is replaced by this page's
        // main frame, so the request is not put in another page's name.
        if (!frame || frame->GetWebContents() != contents.get())
          frame = contents->GetPrimaryMainFrame();
        // Two forms of the address are in use: the escaped one is what gets opened, while the
        // helper is handed the original.
        const base::Url escaped(EscapeExternalHandlerValue(url.possibly_invalid_spec()));
        helper->RequestOpenLinkExternallyPermission(
            frame,
            base::BindOnce(
                [](base::Url escaped, bool allowed) {
                  // A refusal ends here silently, as the caller already has its answer.
                  if (allowed) OpenLinkExternally(escaped);
                },
                escaped),
            url);
      },
      url, contents ? contents->GetWeakPtr() : base::WeakPtr<content::WebContents>(),
      initiator_process_id, initiator_routing_id));
  return true;
}

void BrowserClient::CheckNotificationPermission(
    content::RenderFrameHost* frame, base::OnceCallback<void(bool silent, bool allowed)> callback) {
  content::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  if (!contents || !WebPage::FromContents(contents)) {
    // Runs before this method returns, so a caller must be ready for its callback at once. The
    // arguments are silent, then allowed: this is a plain refusal.
    std::move(callback).Run(false, false);
    return;
  }
  PagePermissionHelper* helper = PagePermissionHelper::GetOrCreate(contents);
  // A muted page's notification makes no sound; read when asked.
  const bool silent = contents->IsAudioMuted();
  // The mute state is bound ahead of the helper's answer, which fills the last parameter. A muted
  // page that is allowed gives Run(true, true).
  helper->RequestNotificationPermission(
      frame, base::BindOnce(
                 [](base::OnceCallback<void(bool, bool)> callback, bool silent, bool allowed) {
                   std::move(callback).Run(silent, allowed);
                 },
                 std::move(callback), silent));
}

// Created on the first call and then reused; the client keeps ownership, so the returned pointer
// must not be deleted by the caller.
content::HidDelegate* BrowserClient::GetHidDelegate() {
  if (!hid_delegate_) hid_delegate_ = std::make_unique<HidAccessDelegate>();
  return hid_delegate_.get();
}

content::SerialDelegate* BrowserClient::GetSerialDelegate() {
  if (!serial_delegate_) serial_delegate_ = std::make_unique<SerialAccessDelegate>();
  return serial_delegate_.get();
}

content::UsbDelegate* BrowserClient::GetUsbDelegate() {
  if (!usb_delegate_) usb_delegate_ = std::make_unique<UsbAccessDelegate>();
  return usb_delegate_.get();
}

content::BluetoothDelegate* BrowserClient::GetBluetoothDelegate() {
  if (!bluetooth_delegate_) bluetooth_delegate_ = std::make_unique<BluetoothAccessDelegate>();
  return bluetooth_delegate_.get();
}

// Unlike the device delegates, this one is not kept: each call makes a new object and the caller
// owns it.
std::unique_ptr<content::DevToolsManagerDelegate> BrowserClient::CreateDevToolsManagerDelegate() {
  return std::make_unique<DevToolsServerDelegate>();
}

}  // namespace brivanel
