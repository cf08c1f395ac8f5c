// Key clone records as another renderer may send them: every truncation
// and every byte changed must read as a key or as nothing, never crash;
// and keys go only into secure contexts.
#include "platform/content/renderer/page_crypto.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/page_natives.h"
#include "tests/unit/content/renderer_test_isolate.h"

namespace platform::content {
namespace {

using binding::StringToV8;
using binding::V8ToString;

// Drops console lines and uncaught errors; these tests judge a key by what the reader returns.
class NullHost : public PageNativesHost {
 public:
  void ConsoleMessage(ConsoleLevel, const std::string&, int32_t, const std::string&) override {}
  void UncaughtException(v8::Local<v8::Context>, v8::Local<v8::Value>, v8::Local<v8::Message>) override {}
};

// One context with the page globals and, depending on the flag, what a secure context gets on top.
// Several can live side by side in the one isolate, which is how a sender and its receivers are
// set up.
struct Page {
  Page(v8::Isolate* isolate, bool secure) : isolate(isolate) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = v8::Context::New(isolate);
    context.Reset(isolate, local);
    natives = PageNatives::Install(isolate, local, &host);
    InstallSecureContextGlobals(local, secure);
  }
  // The natives go while their context is still held.
  ~Page() {
    natives.reset();
    context.Reset();
  }
  v8::Local<v8::Context> Get() const { return context.Get(isolate); }

  v8::Isolate* isolate;
  // Declared before the natives, which keep a pointer to it, so it is destroyed after them.
  NullHost host;
  v8::Global<v8::Context> context;
  std::unique_ptr<PageNatives> natives;
};

class PageCryptoTest : public ::testing::Test {
 protected:
  PageCryptoTest() : isolate_(test::RendererTestIsolate()), scope_(isolate_) {}

  v8::Local<v8::Value> Run(Page& page, const std::string& source) {
    v8::Local<v8::Context> context = page.Get();
    v8::Context::Scope context_scope(context);
    // The checkpoint at the end of this scope runs the promise callbacks. The key script depends
    // on it: the tests read the keys in their next script without turning the task loop.
    v8::MicrotasksScope microtasks(isolate_, v8::MicrotasksScope::kRunMicrotasks);
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (v8::Script::Compile(context, StringToV8(isolate_, source)).ToLocal(&script) &&
        script->Run(context).ToLocal(&result))
      return result;
    ADD_FAILURE() << "script threw: " << source;
    return {};
  }
  std::string Text(Page& page, const std::string& source) {
    v8::Local<v8::Value> value = Run(page, source);
    v8::Context::Scope scope(page.Get());
    return value.IsEmpty() ? "<threw>" : V8ToString(isolate_, value->ToString(page.Get()).ToLocalChecked());
  }

  // The clone bytes of `expression`'s value in `page`.
  std::vector<uint8_t> Clone(Page& page, const std::string& expression) {
    v8::Local<v8::Value> value = Run(page, expression);
    ipc::CloneableMessage message;
    v8::Context::Scope scope(page.Get());
    // Undefined stands for no transfer list; a key is copied, not moved.
    EXPECT_TRUE(SerializePageValue(isolate_, value, v8::Undefined(isolate_), &message));
    return std::vector<uint8_t>(message.encoded_message.begin(), message.encoded_message.end());
  }
  // "key", "none" or "other" for what `bytes` read as in `page`.
  std::string Read(Page& page, const std::vector<uint8_t>& bytes) {
    ipc::CloneableMessage message;
    // The message takes over the vector it is given, so it gets a copy and the caller can go on
    // cutting and changing its own.
    message.SetOwnedBytes(std::vector<uint8_t>(bytes));
    v8::Context::Scope scope(page.Get());
    // Holds what a failed read throws, so the exception does not stay pending for the next of the
    // many reads.
    v8::TryCatch try_catch(isolate_);
    std::vector<v8::Local<v8::Object>> ports;
    v8::Local<v8::Value> value;
    if (!DeserializePageValue(isolate_, std::move(message), &ports).ToLocal(&value)) return "none";
    if (value->IsObject() && IsCryptoKey(isolate_, value.As<v8::Object>())) return "key";
    return "other";
  }

  // First member, so the thread has its task runner before the isolate is fetched and keeps it
  // until the handles are gone.
  base::SingleThreadTaskExecutor executor_;
  v8::Isolate* isolate_;
  // Handles returned by the helpers live in this scope until the test ends.
  v8::HandleScope scope_;
};

TEST_F(PageCryptoTest, CorruptKeyRecordsReadAsKeysOrNothing) {
  Page sender(isolate_, true);
  Page receiver(isolate_, true);
  Page insecure(isolate_, false);
  Run(sender, R"(
    var keys = {};
    const S = crypto.subtle;
    S.importKey('raw', new Uint8Array(16).fill(1), 'AES-GCM', false, ['encrypt']).then((k) => keys.aes = k);
    S.importKey('raw', new Uint8Array(20).fill(2), { name: 'HMAC', hash: 'SHA-1', length: 155 }, true, ['sign']).then((k) => keys.hmac = k);
    S.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false, ['sign', 'verify']).then((k) => keys.ec = k);
    S.generateKey({ name: 'RSA-OAEP', modulusLength: 1024, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' }, true, ['encrypt', 'decrypt']).then((k) => keys.rsa = k.publicKey);
    S.generateKey({ name: 'Ed25519' }, true, ['sign']).then((k) => keys.ed = k.privateKey);
    S.importKey('raw', new Uint8Array(8), 'PBKDF2', false, ['deriveBits']).then((k) => keys.pbkdf2 = k);
  )");
  // generateKey gives a pair for ECDSA, so the private half is named here; the script already
  // picked one half for RSA and Ed25519.
  for (const char* name : {"aes", "hmac", "ec.privateKey", "rsa", "ed", "pbkdf2"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = Clone(sender, std::string("keys.") + name);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(Read(receiver, bytes), "key");
    EXPECT_EQ(Read(insecure, bytes), "none");
    // Runs from an empty record to one byte short of the whole. None of these may read as a key,
    // so a missing tail has to be noticed even when only the last byte is gone.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      EXPECT_NE(Read(receiver, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), "key") << cut;
    // A changed byte may still make some key (the sender chose the
    // material anyway); what matters is that each one reads without harm.
    size_t keys_read = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
      // These flip the lowest bit, the highest bit and all eight bits of the byte.
      for (uint8_t change : {0x01, 0x80, 0xFF}) {
        std::vector<uint8_t> changed = bytes;
        changed[at] ^= change;
        if (Read(receiver, changed) == "key") ++keys_read;
      }
    }
    // There are three tries per byte, so a record of 100 bytes gives 300. If all of them still
    // read as keys, the reader would be checking nothing.
    EXPECT_LT(keys_read, 3 * bytes.size());
  }
  // The key read back works and keeps what it was made with.
  ipc::CloneableMessage message;
  message.SetOwnedBytes(Clone(sender, "keys.hmac"));
  {
    v8::Context::Scope scope(receiver.Get());
    std::vector<v8::Local<v8::Object>> ports;
    v8::Local<v8::Value> key;
    ASSERT_TRUE(DeserializePageValue(isolate_, std::move(message), &ports).ToLocal(&key));
    // Made a global of the receiver so that the script below can name it.
    receiver.Get()->Global()->Set(receiver.Get(), StringToV8(isolate_, "key"), key).Check();
  }
  Run(receiver, "var out; crypto.subtle.exportKey('raw', key).then((b) => out = [key.algorithm.length, key.usages.join(), new Uint8Array(b)[19]].join())");
  // A length of 155 bits needs 20 bytes, with 3 bits used in the last one. The byte at index 19
  // still comes back as the 2 it was filled with, and the length stays 155 instead of being
  // rounded up to 160.
  EXPECT_EQ(Text(receiver, "out"), "155,sign,2");
}

}  // namespace
}  // namespace platform::content
