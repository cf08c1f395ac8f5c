// An implementation that belongs to its pipe: it lives until the pipe
// closes (the peer lets go, the pipe breaks, or a message fails
// validation) and is then deleted on a later turn of its sequence, never
// inside its own endpoint's call.
//
//   PendingRemote<CertVerifierClient> remote =
//       MakeSelfOwnedRemote<CertVerifierClient>(std::make_unique<Verifier>(proc));
//   MakeSelfOwnedReceiver<NetworkHintsHandler>(std::make_unique<Hints>(), std::move(receiver));
//
// The live ones are kept in one registry of the process. Those whose pipes
// are still open when the process ends stay there: their destructors do
// not run in a world that is being taken down, and they are held rather
// than lost (the sanitizers' leak check finds them reachable). One whose
// deletion was posted to a loop that ended unrun is held the same way.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/ipc/interface_pipe.h"

namespace platform::ipc {

namespace internal {

class SelfOwnedReceiverBase {
 public:
  SelfOwnedReceiverBase(const SelfOwnedReceiverBase&) = delete;
  SelfOwnedReceiverBase& operator=(const SelfOwnedReceiverBase&) = delete;

  // Live ones, open or waiting for their deletion.
  static size_t LiveCountForTesting();

 protected:
  SelfOwnedReceiverBase();
  virtual ~SelfOwnedReceiverBase();
  // The pipe closed: deleted on a later turn of the current sequence (held
  // when there is none).
  void DeleteSoon();
};

}  // namespace internal

template <typename I>
class SelfOwnedReceiver : public internal::SelfOwnedReceiverBase {
 public:
  // Binds `impl` to `receiver`, which then owns it. Answers the
  // implementation (valid until the pipe closes and the turn after ends),
  // or null, `impl` deleted, when `receiver` is no pipe.
  template <typename Impl>
  static Impl* Create(std::unique_ptr<Impl> impl, PendingReceiver<I> receiver) {
    Impl* raw = impl.get();
    auto* self = new SelfOwnedReceiver(std::move(impl));
    if (!self->receiver_.Bind(std::move(receiver))) {
      delete self;
      return nullptr;
    }
    self->receiver_.set_disconnect_handler(
        base::BindOnce([](SelfOwnedReceiver* self) { self->DeleteSoon(); }, self));
    return raw;
  }

 private:
  explicit SelfOwnedReceiver(std::unique_ptr<I> impl)
      : impl_(std::move(impl)), receiver_(impl_.get()) {}
  ~SelfOwnedReceiver() override = default;

  // The receiver goes first: no call reaches an implementation being
  // destroyed.
  std::unique_ptr<I> impl_;
  Receiver<I> receiver_;
};

// See the top of this file.
template <typename I, typename Impl>
Impl* MakeSelfOwnedReceiver(std::unique_ptr<Impl> impl, PendingReceiver<I> receiver) {
  return SelfOwnedReceiver<I>::Create(std::move(impl), std::move(receiver));
}

// A new pipe whose receiving end owns `impl`; its remote end (invalid, and
// `impl` deleted, when no pipe can be made).
template <typename I, typename Impl>
PendingRemote<I> MakeSelfOwnedRemote(std::unique_ptr<Impl> impl) {
  auto [remote, receiver] = CreateInterfacePipe<I>();
  if (!remote || !SelfOwnedReceiver<I>::Create(std::move(impl), std::move(receiver))) return {};
  return std::move(remote);
}

}  // namespace platform::ipc
