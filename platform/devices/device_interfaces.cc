// The messages of HidManager and HidManagerClient (device_interfaces.h).
#include "platform/devices/device_interfaces.h"

#include <optional>
#include <utility>

#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"

namespace platform::devices {
namespace {

using ipc::Message;
using Writer = ipc::MessageWriter;
using Reader = ipc::MessageReader;

// The limit counts bytes and is inclusive: a text of 1024 passes, one of 1025 fails.
bool GetText(Reader* r, std::string* text) {
  return r->Text(text) && text->size() <= kMaxDeviceTextLength;
}

// Bounds a count before a caller resizes a vector to it. Each element takes at least one byte, so
// a count above the size of r->in cannot be met: 200 collections with 50 bytes there fails
// although 200 is below kMaxHidCollections.
bool GetCount(Reader* r, uint32_t* count, uint32_t max) {
  return r->Value(count) && *count <= max && *count <= r->in.size();
}

// The order and widths here are the wire format, and GetDevice reads the same fields in the same
// order. A field added to one must be added to the other at the same place.
void PutDevice(Writer* w, const HidDeviceInfo& d) {
  w->Text(d.guid);
  w->Text(d.physical_device_id);
  w->Value<uint16_t>(d.vendor_id);
  w->Value<uint16_t>(d.product_id);
  w->Text(d.product_name);
  w->Text(d.serial_number);
  // The count goes ahead of the pairs so that the reader can size its vector first.
  w->Value<uint32_t>(static_cast<uint32_t>(d.collections.size()));
  for (const HidCollectionInfo& c : d.collections) {
    w->Value<uint16_t>(c.usage);
    w->Value<uint16_t>(c.usage_page);
  }
  w->Bool(d.is_excluded_by_blocklist);
}

// A record without a GUID names nothing and does not decode.
bool GetDevice(Reader* r, HidDeviceInfo* d) {
  uint32_t count = 0;
  // The reads run in wire order and stop at the first failure, which leaves `d` partly filled;
  // callers must not use it after false.
  if (!GetText(r, &d->guid) || d->guid.empty() || !GetText(r, &d->physical_device_id) ||
      !r->Value(&d->vendor_id) || !r->Value(&d->product_id) || !GetText(r, &d->product_name) ||
      !GetText(r, &d->serial_number) || !GetCount(r, &count, kMaxHidCollections)) {
    return false;
  }
  // GetCount has already held the count to kMaxHidCollections.
  d->collections.resize(count);
  for (HidCollectionInfo& c : d->collections)
    if (!r->Value(&c.usage) || !r->Value(&c.usage_page)) return false;
  return r->Bool(&d->is_excluded_by_blocklist);
}

void PutDevices(Writer* w, const std::vector<HidDeviceInfo>& list) {
  w->Value<uint32_t>(static_cast<uint32_t>(list.size()));
  for (const HidDeviceInfo& d : list) PutDevice(w, d);
}

// One bad record fails the whole list, and `list` then still holds the records decoded so far plus
// default ones. An empty list travels as a count of 0 and decodes successfully.
bool GetDeviceList(Reader* r, std::vector<HidDeviceInfo>* list) {
  uint32_t count = 0;
  if (!GetCount(r, &count, kMaxDeviceListLength)) return false;
  list->resize(count);
  for (HidDeviceInfo& d : *list)
    if (!GetDevice(r, &d)) return false;
  return true;
}

}  // namespace

// HidManagerClient ----------------------------------------------------------

void HidManagerClient::Proxy::SendDevice(uint32_t name, const HidDeviceInfo& device) {
  // The three notifications carry the same payload, so the message name alone tells the receiving
  // stub which one it is.
  Writer w(name);
  PutDevice(&w, device);
  endpoint_->Send(std::move(w.message));
}

void HidManagerClient::Proxy::DeviceAdded(HidDeviceInfo device) { SendDevice(kDeviceAdded, device); }
void HidManagerClient::Proxy::DeviceRemoved(HidDeviceInfo device) {
  SendDevice(kDeviceRemoved, device);
}
void HidManagerClient::Proxy::DeviceChanged(HidDeviceInfo device) {
  SendDevice(kDeviceChanged, device);
}

bool HidManagerClient::Stub::Accept(HidManagerClient* impl, Message message,
                                    ipc::Responder responder) {
  // Notifications are one-way, so a message that expects a reply is refused.
  if (responder.is_valid()) return false;
  const uint32_t name = message.name;
  // Unknown names stop here, which is why the last else below can only mean kDeviceChanged.
  if (name != kDeviceAdded && name != kDeviceRemoved && name != kDeviceChanged) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  HidDeviceInfo device;
  // A record that decodes but leaves the reader not done is refused too, before `impl` hears
  // anything.
  if (!GetDevice(&r, &device) || !r.Done()) return false;
  if (name == kDeviceAdded)
    impl->DeviceAdded(std::move(device));
  else if (name == kDeviceRemoved)
    impl->DeviceRemoved(std::move(device));
  else
    impl->DeviceChanged(std::move(device));
  return true;
}

// HidManager ----------------------------------------------------------------

void HidManager::Proxy::Request(Message message, DevicesCallback callback) {
  // The bound callback comes first and the reply is supplied when it arrives. No reply, a
  // malformed reply and a service without devices all end in an empty list, so the caller cannot
  // tell them apart, but it gets an answer in each case.
  endpoint_->SendRequest(
      std::move(message),
      base::BindOnce(
          [](DevicesCallback callback, std::optional<Message> reply) {
            std::vector<HidDeviceInfo> devices;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              // Clearing matters because a failed decode may leave a resized, half-filled vector.
              if (!GetDeviceList(&r, &devices) || !r.Done()) devices.clear();
            }
            std::move(callback).Run(std::move(devices));
          },
          std::move(callback)));
}

void HidManager::Proxy::GetDevicesAndSetClient(PendingRemote<HidManagerClient> client,
                                               DevicesCallback callback) {
  Writer w(kGetDevicesAndSetClient);
  // The pipe end is written into both the payload and the descriptor list, so the two must travel
  // in the same message.
  ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  Request(std::move(w.message), std::move(callback));
}

void HidManager::Proxy::GetDevices(DevicesCallback callback) {
  Request(Writer(kGetDevices).message, std::move(callback));
}

bool HidManager::Stub::Accept(HidManager* impl, Message message, ipc::Responder responder) {
  // The reverse of the client's rule: both requests here are answered, so a message without a
  // valid responder is refused.
  if (!responder.is_valid()) return false;
  const uint32_t name = message.name;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  // Owns the responder and a copy of the name, so `impl` may run it after Accept has returned. The
  // reply carries the name of its request.
  auto answer = base::BindOnce(
      [](uint32_t name, ipc::Responder responder, std::vector<HidDeviceInfo> devices) {
        Writer w(name);
        PutDevices(&w, devices);
        std::move(responder).Reply(std::move(w.message));
      },
      name, std::move(responder));
  switch (name) {
    case kGetDevicesAndSetClient: {
      // Works directly on the reader's input and descriptor position, so the Done check that
      // follows takes the pipe end into account.
      auto client = ipc::ReadInterfaceEnd<PendingRemote<HidManagerClient>>(&r.in, &fds, &r.next_fd);
      if (!client || !r.Done()) return false;
      impl->GetDevicesAndSetClient(std::move(*client), std::move(answer));
      return true;
    }
    case kGetDevices:
      // This request has no arguments, so a reader that is not done means a malformed message.
      if (!r.Done()) return false;
      impl->GetDevices(std::move(answer));
      return true;
    default:
      return false;
  }
}

}  // namespace platform::devices
