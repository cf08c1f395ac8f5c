// The messages of SerialPortManager and SerialPortManagerClient
// (device_interfaces.h).
#include <cctype>
#include <optional>
#include <utility>

#include "platform/devices/device_interfaces.h"
#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"

namespace platform::devices {

// Checks the 8-4-4-4-12 layout: 36 characters with hyphens at indexes 8, 13, 18 and 23 and digits
// or a to f elsewhere. Upper-case hex is refused, so two accepted texts that name the same UUID
// are equal as strings.
bool IsValidBluetoothUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// An empty list passes, since there is nothing in it to fail.
bool AreValidBluetoothUuids(const std::vector<std::string>& texts) {
  for (const std::string& text : texts)
    if (!IsValidBluetoothUuid(text)) return false;
  return true;
}

namespace {

using ipc::Message;
using Writer = ipc::MessageWriter;
using Reader = ipc::MessageReader;

// The limit applies to what arrives, not to what is sent: the Put functions write a longer text as
// it is, and the reading side then refuses the whole message.
bool GetText(Reader* r, std::string* text) {
  return r->Text(text) && text->size() <= kMaxDeviceTextLength;
}

void PutOptionalText(Writer* w, const std::optional<std::string>& text) {
  w->Bool(text.has_value());
  if (text) w->Text(*text);
}
// An absent text returns true and leaves *text as it was, so callers pass a freshly made record
// whose optional fields start empty.
bool GetOptionalText(Reader* r, std::optional<std::string>* text) {
  bool present = false;
  if (!r->Bool(&present)) return false;
  if (!present) return true;
  std::string value;
  if (!GetText(r, &value)) return false;
  *text = std::move(value);
  return true;
}
void PutOptionalId(Writer* w, const std::optional<uint16_t>& id) {
  w->Bool(id.has_value());
  if (id) w->Value<uint16_t>(*id);
}
// Reads the flag PutOptionalId wrote and then the id, if there is one. False means malformed
// input, not a missing id.
bool GetOptionalId(Reader* r, std::optional<uint16_t>* id) {
  bool present = false;
  if (!r->Bool(&present)) return false;
  if (!present) return true;
  uint16_t value = 0;
  if (!r->Value(&value)) return false;
  *id = value;
  return true;
}

// The order of the fields is the wire format and GetPort reads them back in the same order, so a
// field added or moved here has to change there too.
void PutPort(Writer* w, const SerialPortInfo& p) {
  w->Value<uint64_t>(p.token.GetHighForSerialization());
  w->Value<uint64_t>(p.token.GetLowForSerialization());
  w->Text(p.path);
  w->Text(p.persistent_id);
  PutOptionalId(w, p.vendor_id);
  PutOptionalId(w, p.product_id);
  PutOptionalText(w, p.bluetooth_service_class_id);
  PutOptionalText(w, p.display_name);
  PutOptionalText(w, p.serial_number);
}

// On false the record may be half filled; the callers throw it away.
bool GetPort(Reader* r, SerialPortInfo* p) {
  uint64_t high = 0, low = 0;
  if (!r->Value(&high) || !r->Value(&low)) return false;
  // Deserialize may give no token for the pair of numbers, and a record without a token is refused
  // because the token is what names the port.
  std::optional<base::UnguessableToken> token = base::UnguessableToken::Deserialize(high, low);
  if (!token) return false;
  p->token = *token;
  if (!GetText(r, &p->path) || !GetText(r, &p->persistent_id) || !GetOptionalId(r, &p->vendor_id) ||
      !GetOptionalId(r, &p->product_id) || !GetOptionalText(r, &p->bluetooth_service_class_id) ||
      !GetOptionalText(r, &p->display_name) || !GetOptionalText(r, &p->serial_number))
    return false;
  // A port that has no Bluetooth class id passes; one that has it must carry the canonical text,
  // so later comparisons can be plain string equality.
  return !p->bluetooth_service_class_id || IsValidBluetoothUuid(*p->bluetooth_service_class_id);
}

}  // namespace

void SerialPortManagerClient::Proxy::OnPortAdded(SerialPortInfo port) {
  Writer w(kPortAdded);
  PutPort(&w, port);
  endpoint_->Send(std::move(w.message));
}

void SerialPortManagerClient::Proxy::OnPortRemoved(SerialPortInfo port) {
  Writer w(kPortRemoved);
  PutPort(&w, port);
  endpoint_->Send(std::move(w.message));
}

// Both messages are one-way, so one that arrives with a valid responder was sent as a request and
// is refused. Returning false makes the endpoint that called this close with the bad-message
// reason.
bool SerialPortManagerClient::Stub::Accept(SerialPortManagerClient* impl, Message message,
                                           ipc::Responder responder) {
  if (responder.is_valid()) return false;
  const uint32_t name = message.name;
  if (name != kPortAdded && name != kPortRemoved) return false;
  // The descriptors leave the message first because the reader takes the message and the
  // descriptor list as two separate arguments.
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  SerialPortInfo port;
  if (!GetPort(&r, &port) || !r.Done()) return false;
  if (name == kPortAdded)
    impl->OnPortAdded(std::move(port));
  else
    impl->OnPortRemoved(std::move(port));
  return true;
}

void SerialPortManager::Proxy::SetClient(PendingRemote<SerialPortManagerClient> client) {
  Writer w(kSetClient);
  // The client's pipe end is split in two: its description goes into the payload and its
  // descriptors into the message's list.
  ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  endpoint_->Send(std::move(w.message));
}

// The callback runs with an empty list when the request gets no reply or the reply is malformed,
// so the caller cannot tell these from a machine without ports.
void SerialPortManager::Proxy::GetDevices(PortsCallback callback) {
  endpoint_->SendRequest(
      Writer(kGetDevices).message,
      base::BindOnce(
          [](PortsCallback callback, std::optional<Message> reply) {
            std::vector<SerialPortInfo> ports;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              uint32_t count = 0;
              // The count is checked before the resize, so a short message cannot ask for a huge
              // allocation. Each record takes more than one byte, so a count of 50 with 30 bytes
              // left is refused at once.
              bool ok = r.Value(&count) && count <= kMaxDeviceListLength && count <= r.in.size();
              if (ok) ports.resize(count);
              // After the first bad record the rest are not read, and the partly filled list is
              // then cleared as a whole.
              for (SerialPortInfo& p : ports) ok = ok && GetPort(&r, &p);
              if (!ok || !r.Done()) ports.clear();
            }
            std::move(callback).Run(std::move(ports));
          },
          std::move(callback)));
}

bool SerialPortManager::Stub::Accept(SerialPortManager* impl, Message message,
                                     ipc::Responder responder) {
  const uint32_t name = message.name;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (name) {
    case kSetClient: {
      // SetClient expects no answer, while GetDevices below must have one, so a message sent the
      // wrong way is refused in both cases.
      if (responder.is_valid()) return false;
      auto client =
          ipc::ReadInterfaceEnd<PendingRemote<SerialPortManagerClient>>(&r.in, &fds, &r.next_fd);
      if (!client || !r.Done()) return false;
      impl->SetClient(std::move(*client));
      return true;
    }
    case kGetDevices:
      if (!responder.is_valid() || !r.Done()) return false;
      // The responder travels inside the callback, so the implementation may answer later. If it
      // drops the callback unrun, the responder's destructor reports a dropped reply and the
      // proxy's caller gets an empty list.
      impl->GetDevices(base::BindOnce(
          [](ipc::Responder responder, std::vector<SerialPortInfo> ports) {
            Writer w(kGetDevices);
            w.Value<uint32_t>(static_cast<uint32_t>(ports.size()));
            for (const SerialPortInfo& p : ports) PutPort(&w, p);
            std::move(responder).Reply(std::move(w.message));
          },
          std::move(responder)));
      return true;
    default:
      return false;
  }
}

}  // namespace platform::devices
