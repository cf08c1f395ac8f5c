// The messages of UsbDeviceManager and UsbDeviceManagerClient
// (device_interfaces.h).
#include <optional>
#include <utility>

#include "platform/devices/device_interfaces.h"
#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"

namespace platform::devices {
namespace {

using ipc::Message;
using Writer = ipc::MessageWriter;
using Reader = ipc::MessageReader;

// Bounds each nested list of one device: configurations, interfaces of a configuration and
// alternates of an interface. The list of devices has its own limit, kMaxDeviceListLength.
constexpr uint32_t kMaxUsbListEntries = 256;

// Reads a list length and refuses it before anything is allocated for it. An entry of these lists
// takes at least one byte, so a count of 200 with 120 bytes left cannot be honest, even though it
// is under the limit of 256.
bool GetCount(Reader* r, uint32_t* count, uint32_t max) {
  return r->Value(count) && *count <= max && *count <= r->in.size();
}

void PutOptionalText(Writer* w, const std::optional<std::string>& text) {
  w->Bool(text.has_value());
  if (text) w->Text(*text);
}
// Returns true without touching *text when the flag says the text is absent; false means malformed
// or too long.
bool GetOptionalText(Reader* r, std::optional<std::string>* text) {
  bool present = false;
  if (!r->Bool(&present)) return false;
  if (!present) return true;
  std::string value;
  if (!r->Text(&value) || value.size() > kMaxDeviceTextLength) return false;
  *text = std::move(value);
  return true;
}

// Writes the layout that GetDevice reads. Nothing is limited here: a list or text over the
// reader's limits is sent, and the receiving side refuses the message.
void PutDevice(Writer* w, const UsbDeviceInfo& d) {
  w->Text(d.guid);
  // These nine bytes carry no labels, so their order must match the pointer list in GetDevice.
  // Swapping two entries on one side would still parse and silently exchange the values.
  for (uint8_t v : {d.usb_version_major, d.usb_version_minor, d.usb_version_subminor, d.class_code,
                    d.subclass_code, d.protocol_code, d.device_version_major,
                    d.device_version_minor, d.device_version_subminor})
    w->Value<uint8_t>(v);
  w->Value<uint16_t>(d.vendor_id);
  w->Value<uint16_t>(d.product_id);
  PutOptionalText(w, d.manufacturer_name);
  PutOptionalText(w, d.product_name);
  PutOptionalText(w, d.serial_number);
  // Each list is its length followed by its entries, nested three deep. One configuration with one
  // interface of two alternates gives the counts 1, 1 and 2 and then six code bytes.
  w->Value<uint32_t>(static_cast<uint32_t>(d.configurations.size()));
  for (const UsbConfigurationInfo& c : d.configurations) {
    w->Value<uint32_t>(static_cast<uint32_t>(c.interfaces.size()));
    for (const UsbInterfaceInfo& i : c.interfaces) {
      w->Value<uint32_t>(static_cast<uint32_t>(i.alternates.size()));
      for (const UsbAlternateInfo& a : i.alternates) {
        w->Value<uint8_t>(a.class_code);
        w->Value<uint8_t>(a.subclass_code);
        w->Value<uint8_t>(a.protocol_code);
      }
    }
  }
}

// An empty GUID is refused because it is the device's identity. On false the record may be partly
// filled, and the callers discard it.
bool GetDevice(Reader* r, UsbDeviceInfo* d) {
  if (!r->Text(&d->guid) || d->guid.empty() || d->guid.size() > kMaxDeviceTextLength) return false;
  for (uint8_t* v : {&d->usb_version_major, &d->usb_version_minor, &d->usb_version_subminor,
                     &d->class_code, &d->subclass_code, &d->protocol_code,
                     &d->device_version_major, &d->device_version_minor,
                     &d->device_version_subminor})
    if (!r->Value(v)) return false;
  if (!r->Value(&d->vendor_id) || !r->Value(&d->product_id) ||
      !GetOptionalText(r, &d->manufacturer_name) || !GetOptionalText(r, &d->product_name) ||
      !GetOptionalText(r, &d->serial_number))
    return false;
  uint32_t configurations = 0;
  if (!GetCount(r, &configurations, kMaxUsbListEntries)) return false;
  // Each list gets its full size before its entries are read, so the references held by the loops
  // stay valid while the inner lists grow.
  d->configurations.resize(configurations);
  for (UsbConfigurationInfo& c : d->configurations) {
    uint32_t interfaces = 0;
    if (!GetCount(r, &interfaces, kMaxUsbListEntries)) return false;
    c.interfaces.resize(interfaces);
    for (UsbInterfaceInfo& i : c.interfaces) {
      uint32_t alternates = 0;
      if (!GetCount(r, &alternates, kMaxUsbListEntries)) return false;
      i.alternates.resize(alternates);
      for (UsbAlternateInfo& a : i.alternates)
        if (!r->Value(&a.class_code) || !r->Value(&a.subclass_code) || !r->Value(&a.protocol_code))
          return false;
    }
  }
  return true;
}

}  // namespace

void UsbDeviceManagerClient::Proxy::OnDeviceAdded(UsbDeviceInfo device) {
  Writer w(kDeviceAdded);
  PutDevice(&w, device);
  endpoint_->Send(std::move(w.message));
}

void UsbDeviceManagerClient::Proxy::OnDeviceRemoved(UsbDeviceInfo device) {
  Writer w(kDeviceRemoved);
  PutDevice(&w, device);
  endpoint_->Send(std::move(w.message));
}

// Additions and removals both carry the full record and expect no answer. A request, an unknown
// name or a malformed record returns false, on which the calling endpoint disconnects.
bool UsbDeviceManagerClient::Stub::Accept(UsbDeviceManagerClient* impl, Message message,
                                          ipc::Responder responder) {
  if (responder.is_valid()) return false;
  const uint32_t name = message.name;
  if (name != kDeviceAdded && name != kDeviceRemoved) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  UsbDeviceInfo device;
  if (!GetDevice(&r, &device) || !r.Done()) return false;
  if (name == kDeviceAdded)
    impl->OnDeviceAdded(std::move(device));
  else
    impl->OnDeviceRemoved(std::move(device));
  return true;
}

// One request both hands over the client and asks for the current list. The callback gets an empty
// list when the reply is missing or malformed, which looks the same as having no devices.
void UsbDeviceManager::Proxy::EnumerateDevicesAndSetClient(PendingRemote<UsbDeviceManagerClient> client,
                                                           DevicesCallback callback) {
  Writer w(kEnumerateDevicesAndSetClient);
  ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](DevicesCallback callback, std::optional<Message> reply) {
            std::vector<UsbDeviceInfo> devices;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              uint32_t count = 0;
              // The same count check as for the nested lists, but with the limit for whole
              // devices. It comes before the resize so that a false count allocates nothing.
              bool ok = GetCount(&r, &count, kMaxDeviceListLength);
              if (ok) devices.resize(count);
              // Once one record fails, the remaining ones are skipped and the whole list is
              // cleared; a partial list is not passed on.
              for (UsbDeviceInfo& d : devices) ok = ok && GetDevice(&r, &d);
              if (!ok || !r.Done()) devices.clear();
            }
            std::move(callback).Run(std::move(devices));
          },
          std::move(callback)));
}

bool UsbDeviceManager::Stub::Accept(UsbDeviceManager* impl, Message message,
                                    ipc::Responder responder) {
  // The manager has this one message, and it must come as a request because the device list is its
  // reply.
  if (message.name != kEnumerateDevicesAndSetClient || !responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  // Takes the client's pipe end from the payload and the descriptor list together; next_fd marks
  // which descriptors are already used.
  auto client = ipc::ReadInterfaceEnd<PendingRemote<UsbDeviceManagerClient>>(&r.in, &fds, &r.next_fd);
  if (!client || !r.Done()) return false;
  // The reply waits in the bound responder until the implementation runs the callback. Dropping
  // the callback answers the request with a dropped reply.
  impl->EnumerateDevicesAndSetClient(
      std::move(*client),
      base::BindOnce(
          [](ipc::Responder responder, std::vector<UsbDeviceInfo> devices) {
            Writer w(kEnumerateDevicesAndSetClient);
            w.Value<uint32_t>(static_cast<uint32_t>(devices.size()));
            for (const UsbDeviceInfo& d : devices) PutDevice(&w, d);
            std::move(responder).Reply(std::move(w.message));
          },
          std::move(responder)));
  return true;
}

}  // namespace platform::devices
