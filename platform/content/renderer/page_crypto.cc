/*
 * Implements SubtleCrypto and CryptoKey for page script with OpenSSL doing the cryptography and V8
 * the binding. A call enters through a promise-returning wrapper, which runs a body that reads the
 * algorithm and arguments into plain C++ values, finds the key behind its script object, checks
 * that key and runs the operation before the wrapper returns. Failures travel as a pending V8
 * exception plus a false or empty result, and the wrapper turns them into rejections. Key material
 * lives in a native record owned by its script object and freed with it. Keys can also be written
 * to bytes and read back for cloning; reading needs the secure-context mark that the install step
 * puts on the global, so that step comes first.
 */
#include "platform/content/renderer/page_crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/converter.h"
#include "platform/content/renderer/message_port.h"
#include "platform/content/renderer/page_crypto_names.h"
#include "platform/content/renderer/page_natives_names.h"

namespace platform::content {

namespace {

using binding::StringToSymbol;
using binding::StringToV8;
using Bytes = std::string;

// ---- OpenSSL handles ------------------------------------------------------------

struct PkeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct PkeyCtxFree { void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); } };
struct CipherCtxFree { void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); } };
struct MdCtxFree { void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); } };
// Clears the number before freeing it, since these handles also carry private scalars and RSA
// primes on import and export.
struct BnFree { void operator()(BIGNUM* p) const { BN_clear_free(p); } };
struct ParamBldFree { void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); } };
struct ParamFree { void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); } };
struct SigFree { void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); } };
struct P8Free { void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// OpenSSL wants unsigned char pointers while the bytes are held in a std::string. The pointer is
// good only until the string is resized, moved or destroyed.
const unsigned char* U(const Bytes& b) { return reinterpret_cast<const unsigned char*>(b.data()); }
unsigned char* U(Bytes& b) { return reinterpret_cast<unsigned char*>(b.data()); }

// ---- Algorithms -------------------------------------------------------------------

enum class Alg {
  // The numeric values are written into serialized keys, and the reader takes kHkdf as the highest
  // legal one. Reordering the list, or adding after kHkdf, changes what stored bytes mean and what
  // the range check accepts.
  kNone, kSha1, kSha256, kSha384, kSha512, kHmac, kAesGcm, kAesCbc, kAesCtr, kAesKw,
  kEcdsa, kEcdh, kEd25519, kX25519, kRsaOaep, kRsaPss, kRsaPkcs1, kPbkdf2, kHkdf,
};

struct AlgName {
  Alg alg;
  std::string_view name;
};
// Script names are matched against this table without regard to case, and the spelling here is
// what key.algorithm.name gives back: "aes-gcm" comes out as "AES-GCM". The Ed25519 and X25519
// entries also serve as the JWK crv value.
constexpr AlgName kAlgNames[] = {
    {Alg::kSha1, "SHA-1"},        {Alg::kSha256, "SHA-256"},   {Alg::kSha384, "SHA-384"},
    {Alg::kSha512, "SHA-512"},    {Alg::kHmac, "HMAC"},        {Alg::kAesGcm, "AES-GCM"},
    {Alg::kAesCbc, "AES-CBC"},    {Alg::kAesCtr, "AES-CTR"},   {Alg::kAesKw, "AES-KW"},
    {Alg::kEcdsa, "ECDSA"},       {Alg::kEcdh, "ECDH"},        {Alg::kEd25519, "Ed25519"},
    {Alg::kX25519, "X25519"},     {Alg::kRsaOaep, "RSA-OAEP"}, {Alg::kRsaPss, "RSA-PSS"},
    {Alg::kRsaPkcs1, "RSASSA-PKCS1-v1_5"}, {Alg::kPbkdf2, "PBKDF2"}, {Alg::kHkdf, "HKDF"},
};

// Gives an empty name for kNone, which has no row in the table.
std::string_view NameOf(Alg alg) {
  for (const AlgName& a : kAlgNames)
    if (a.alg == alg) return a.name;
  return "";
}

enum class Op {
  kEncrypt, kDecrypt, kSign, kVerify, kDigest, kGenerateKey, kDeriveBits, kImportKey,
  kWrapKey, kUnwrapKey, kGetKeyLength,
};

// The gate between a recognized name and an operation that takes it. NormalizeName refuses a pair
// that is false here, so the later switch statements can count on the algorithm fitting the
// operation.
bool Supports(Op op, Alg alg) {
  using A = Alg;
  switch (op) {
    case Op::kDigest:
      // Hash names pass for kDigest alone. The "hash" member of other algorithms is normalized as
      // a digest too, which is what keeps a value such as "HMAC" from being taken for a hash.
      return alg == A::kSha1 || alg == A::kSha256 || alg == A::kSha384 || alg == A::kSha512;
    case Op::kEncrypt:
    case Op::kDecrypt:
      return alg == A::kRsaOaep || alg == A::kAesCtr || alg == A::kAesCbc || alg == A::kAesGcm;
    case Op::kWrapKey:
    case Op::kUnwrapKey:
      // The encryption algorithms plus AES-KW, which can wrap keys but is refused for plain
      // encrypt and decrypt.
      return alg == A::kRsaOaep || alg == A::kAesCtr || alg == A::kAesCbc || alg == A::kAesGcm ||
             alg == A::kAesKw;
    case Op::kSign:
    case Op::kVerify:
      return alg == A::kRsaPkcs1 || alg == A::kRsaPss || alg == A::kEcdsa || alg == A::kEd25519 ||
             alg == A::kHmac;
    case Op::kGenerateKey:
      return alg == A::kRsaPkcs1 || alg == A::kRsaPss || alg == A::kRsaOaep || alg == A::kEcdsa ||
             alg == A::kEcdh || alg == A::kEd25519 || alg == A::kX25519 || alg == A::kAesCtr ||
             alg == A::kAesCbc || alg == A::kAesGcm || alg == A::kAesKw || alg == A::kHmac;
    case Op::kDeriveBits:
      return alg == A::kEcdh || alg == A::kX25519 || alg == A::kHkdf || alg == A::kPbkdf2;
    case Op::kImportKey:
      return alg != A::kNone && alg != A::kSha1 && alg != A::kSha256 && alg != A::kSha384 &&
             alg != A::kSha512;
    case Op::kGetKeyLength:
      // HKDF and PBKDF2 are listed although they have no fixed key length: deriveKey asks this
      // question about its target, and a derived secret may become the input key of another
      // derivation.
      return alg == A::kAesCtr || alg == A::kAesCbc || alg == A::kAesGcm || alg == A::kAesKw ||
             alg == A::kHmac || alg == A::kHkdf || alg == A::kPbkdf2;
  }
  return false;
}

// Null for anything that is not a hash. ReadCryptoKey relies on that to reject a serialized key
// whose hash byte names some other algorithm.
const EVP_MD* MdOf(Alg hash) {
  switch (hash) {
    case Alg::kSha1: return EVP_sha1();
    case Alg::kSha256: return EVP_sha256();
    case Alg::kSha384: return EVP_sha384();
    case Alg::kSha512: return EVP_sha512();
    default: return nullptr;
  }
}
// The hash's block size in bits: an HMAC key's length when none is given.
uint32_t BlockBitsOf(Alg hash) { return hash == Alg::kSha384 || hash == Alg::kSha512 ? 1024 : 512; }
// The digits that end JWK algorithm names, as in "RS" + "256".
std::string_view HashSuffix(Alg hash) {
  switch (hash) {
    case Alg::kSha1: return "1";
    case Alg::kSha256: return "256";
    case Alg::kSha384: return "384";
    case Alg::kSha512: return "512";
    default: return "";
  }
}

// Code elsewhere compares curves by the address of their table entry, so a Curve pointer must come
// from kCurves and never from a copy.
struct Curve {
  std::string_view name;  // as scripts name it
  int nid;
  size_t bytes;           // a coordinate's (and a private scalar's) size
  std::string_view ossl;  // OpenSSL's group name
};
// The position in this table is the curve byte of a serialized key, so the order must stay as it
// is. P-521 needs 66 bytes because 65 bytes hold just 520 bits.
constexpr Curve kCurves[] = {
    {"P-256", NID_X9_62_prime256v1, 32, "P-256"},
    {"P-384", NID_secp384r1, 48, "P-384"},
    {"P-521", NID_secp521r1, 66, "P-521"},
};
// An exact, case-sensitive match, unlike algorithm names. Null means the curve is unknown, and
// callers turn that into their own error.
const Curve* CurveNamed(std::string_view name) {
  for (const Curve& c : kCurves)
    if (c.name == name) return &c;
  return nullptr;
}
const Curve* CurveOfNid(int nid) {
  for (const Curve& c : kCurves)
    if (c.nid == nid) return &c;
  return nullptr;
}

// ---- Usages -----------------------------------------------------------------------

enum Usage : uint32_t {
  // One bit for each usage, so sets combine with | and are tested with &. The highest is 128,
  // which lets a whole set fit the single usages byte of a serialized key.
  kEncrypt = 1, kDecrypt = 2, kSign = 4, kVerify = 8, kDeriveKey = 16, kDeriveBits = 32,
  kWrapKey = 64, kUnwrapKey = 128,
};
// The order here is the order in which usages appear in key.usages, in a JWK's key_ops and in the
// JSON text, whatever order the page passed them in.
constexpr std::pair<Usage, std::string_view> kUsageNames[] = {
    {kEncrypt, "encrypt"},     {kDecrypt, "decrypt"},     {kSign, "sign"},
    {kVerify, "verify"},       {kDeriveKey, "deriveKey"}, {kDeriveBits, "deriveBits"},
    {kWrapKey, "wrapKey"},     {kUnwrapKey, "unwrapKey"},
};

// The values go into serialized keys, and the reader treats kPrivate as the largest valid one.
enum class KeyType { kSecret, kPublic, kPrivate };

// The usages a key of `alg` and `type` may have.
uint32_t AllowedUsages(Alg alg, KeyType type) {
  switch (alg) {
    case Alg::kAesCtr: case Alg::kAesCbc: case Alg::kAesGcm:
      return kEncrypt | kDecrypt | kWrapKey | kUnwrapKey;
    case Alg::kAesKw: return kWrapKey | kUnwrapKey;
    case Alg::kHmac: return kSign | kVerify;
    case Alg::kRsaOaep:
      // The two halves of a pair have separate rights: with RSA-OAEP the public key encrypts and
      // wraps, the private key decrypts and unwraps.
      return type == KeyType::kPublic ? kEncrypt | kWrapKey : kDecrypt | kUnwrapKey;
    case Alg::kRsaPss: case Alg::kRsaPkcs1: case Alg::kEcdsa: case Alg::kEd25519:
      return type == KeyType::kPublic ? kVerify : kSign;
    case Alg::kEcdh: case Alg::kX25519:
      // A public key of these algorithms takes no usage of its own. It takes part as the "public"
      // member of a derivation, so it is imported with an empty usage list.
      return type == KeyType::kPublic ? 0 : kDeriveKey | kDeriveBits;
    case Alg::kPbkdf2: case Alg::kHkdf: return kDeriveKey | kDeriveBits;
    default: return 0;
  }
}

// ---- Errors -----------------------------------------------------------------------
// Every failure throws into the isolate and returns false (or an empty
// optional); the method turns what was thrown into its promise's rejection.

bool Fail(v8::Isolate* isolate, std::string_view name, std::string_view message) {
  // Leaves the exception pending in the isolate. The constant false lets callers write return
  // Fail(...) in one step.
  ThrowDOMException(isolate, name, message);
  return false;
}
// The detail is appended directly to the message; callers pass the name of the offending member or
// argument.
bool TypeFail(v8::Isolate* isolate, std::string_view message, std::string_view detail = {}) {
  isolate->ThrowException(
      v8::Exception::TypeError(StringToV8(isolate, std::string(message) + std::string(detail))));
  return false;
}
bool OpFail(v8::Isolate* isolate) {
  return Fail(isolate, kOperationErrorName, kCryptoOperationFailed);
}
// The one error for key material that cannot be parsed or does not agree with what was asked.
bool DataFail(v8::Isolate* isolate) { return Fail(isolate, kDataErrorName, kCryptoBadKeyData); }
bool ParamFail(v8::Isolate* isolate) {
  return Fail(isolate, kOperationErrorName, kCryptoBadParameter);
}

// ---- Keys -------------------------------------------------------------------------

struct KeyData {
  KeyType type = KeyType::kSecret;
  bool extractable = false;
  // A set of Usage bits, already checked against AllowedUsages for the key's algorithm and type.
  uint32_t usages = 0;
  Alg alg = Alg::kNone;
  Alg hash = Alg::kNone;       // HMAC, RSA
  const Curve* curve = nullptr;  // ECDSA, ECDH
  uint32_t length = 0;         // AES, HMAC: in bits
  Bytes secret;                // secret keys
  // Reference counted by OpenSSL. The two halves of a generated pair share one EVP_PKEY, so the
  // type field, not this handle, tells which half a record stands for.
  Pkey pkey;                   // public and private keys
  // A weak handle to the script object that owns this record. It notices the object's collection
  // without keeping the object alive.
  v8::Global<v8::Object> wrapper;

  // Wipes the raw secret while the string still holds its buffer; members are destroyed after this
  // body has run. Asymmetric keys leave the string empty, and freeing their EVP_PKEY is up to the
  // handle.
  ~KeyData() { OPENSSL_cleanse(secret.data(), secret.size()); }
};

constexpr int kKeyDataField = 0;

// ForApi looks the symbol up by name in a registry of the isolate, so each call yields the same
// private symbol and nothing has to be stored between calls.
v8::Local<v8::Private> AlgorithmSlot(v8::Isolate* isolate) {
  return v8::Private::ForApi(isolate, StringToSymbol(isolate, "CryptoKey.algorithm"));
}
v8::Local<v8::Private> UsagesSlot(v8::Isolate* isolate) {
  return v8::Private::ForApi(isolate, StringToSymbol(isolate, "CryptoKey.usages"));
}

// Finds or makes the template for a native function. The key must be unique in the isolate's
// function map, because a second use of the same key returns the first callback and ignores the
// new one.
v8::Local<v8::FunctionTemplate> CachedTemplate(v8::Isolate* isolate, const std::string& key,
                                               v8::FunctionCallback callback, int length,
                                               v8::ConstructorBehavior behavior =
                                                   v8::ConstructorBehavior::kThrow) {
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  auto it = cache.functions.find(key);
  if (it != cache.functions.end()) return it->second.Get(isolate);
  v8::Local<v8::FunctionTemplate> templ =
      v8::FunctionTemplate::New(isolate, callback, {}, {}, length, behavior);
  // Kept in the isolate's cache, so its contexts share one template and each instantiates its own
  // function from it.
  cache.functions[key].Set(isolate, templ);
  return templ;
}

// The call handler of both interface objects, so calling or constructing CryptoKey or SubtleCrypto
// from script throws. Native code gets round it by instantiating the instance template.
void IllegalConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetIsolate()->ThrowException(
      v8::Exception::TypeError(StringToV8(info.GetIsolate(), kIllegalConstructorError)));
}

KeyData* KeyOf(v8::Isolate* isolate, v8::Local<v8::Value> value);

// The shared body of the four prototype getters; `which` chooses the attribute: 0 type, 1
// extractable, 2 algorithm, 3 usages.
void KeyGetter(const v8::FunctionCallbackInfo<v8::Value>& info, int which) {
  v8::Isolate* isolate = info.GetIsolate();
  // A getter can be pulled off the prototype and called on any receiver, so the receiver is
  // checked before its native record is used. Reading CryptoKey.prototype.type ends up here as
  // well and throws.
  KeyData* key = KeyOf(isolate, info.This());
  if (!key) {
    TypeFail(isolate, kCryptoIllegalInvocation);
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  switch (which) {
    case 0: {
      std::string_view type = key->type == KeyType::kSecret   ? "secret"
                              : key->type == KeyType::kPublic ? "public"
                                                              : "private";
      info.GetReturnValue().Set(StringToSymbol(isolate, type));
      return;
    }
    case 1:
      info.GetReturnValue().Set(key->extractable);
      return;
    case 2:
    case 3: {
      v8::Local<v8::Value> value;
      // The objects were built once when the key was wrapped, so repeated reads give the same
      // object. A page may change that object, but operations go by the native record and are not
      // affected.
      if (info.This()->GetPrivate(context, which == 2 ? AlgorithmSlot(isolate) : UsagesSlot(isolate))
              .ToLocal(&value))
        info.GetReturnValue().Set(value);
      return;
    }
  }
}
void KeyType_(const v8::FunctionCallbackInfo<v8::Value>& info) { KeyGetter(info, 0); }
void KeyExtractable(const v8::FunctionCallbackInfo<v8::Value>& info) { KeyGetter(info, 1); }
void KeyAlgorithm(const v8::FunctionCallbackInfo<v8::Value>& info) { KeyGetter(info, 2); }
void KeyUsages(const v8::FunctionCallbackInfo<v8::Value>& info) { KeyGetter(info, 3); }

// Makes the CryptoKey interface on first use in an isolate. KeyOf recognizes keys by this very
// template, so it must come from the cache every time and not be built anew.
v8::Local<v8::FunctionTemplate> KeyTemplate(v8::Isolate* isolate) {
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  const std::string name = "crypto:CryptoKey";
  auto it = cache.functions.find(name);
  if (it != cache.functions.end()) return it->second.Get(isolate);
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(isolate, &IllegalConstructor);
  templ->SetClassName(StringToSymbol(isolate, kCryptoKeyInterface));
  // Room for the one pointer to KeyData. KeyOf refuses an object with a different field count.
  templ->InstanceTemplate()->SetInternalFieldCount(1);
  v8::Local<v8::ObjectTemplate> proto = templ->PrototypeTemplate();
  struct Getter {
    std::string_view name;
    v8::FunctionCallback callback;
  };
  const Getter getters[] = {{"type", &KeyType_},
                            {"extractable", &KeyExtractable},
                            {"algorithm", &KeyAlgorithm},
                            {"usages", &KeyUsages}};
  for (const Getter& g : getters) {
    // These getter templates hang from the prototype template and have no cache entry of their
    // own. kThrow makes using one with `new` an error.
    v8::Local<v8::FunctionTemplate> getter = v8::FunctionTemplate::New(
        isolate, g.callback, {}, {}, 0, v8::ConstructorBehavior::kThrow);
    proto->SetAccessorProperty(StringToSymbol(isolate, g.name), getter, {}, v8::DontEnum);
  }
  proto->Set(v8::Symbol::GetToStringTag(isolate), StringToSymbol(isolate, kCryptoKeyInterface),
             static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum));
  cache.functions[name].Set(isolate, templ);
  return templ;
}

// The record behind a script value, or null if the value is not a CryptoKey. HasInstance asks
// whether the object was made from the template, so an object that merely inherits from
// CryptoKey.prototype does not pass. The result belongs to the script object and lasts as long as
// it does.
KeyData* KeyOf(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (!value->IsObject() || !KeyTemplate(isolate)->HasInstance(value)) return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  if (object->InternalFieldCount() != 1) return nullptr;
  return static_cast<KeyData*>(object->GetAlignedPointerFromInternalField(kKeyDataField));
}

// Runs once the key object is garbage. Deleting the record also destroys its Global, which resets
// the handle as V8 requires of a first-pass weak callback.
void FreeKey(const v8::WeakCallbackInfo<KeyData>& info) { delete info.GetParameter(); }

v8::Local<v8::Object> HashObject(v8::Local<v8::Context> context, Alg hash) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  object->Set(context, StringToSymbol(isolate, "name"), StringToSymbol(isolate, NameOf(hash))).Check();
  return object;
}

// Copies into a fresh buffer, so the script's array shares no memory with native data. Empty input
// gives a zero-length array and skips the copy.
v8::Local<v8::Uint8Array> NewBytes(v8::Isolate* isolate, const Bytes& bytes) {
  std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(isolate, bytes.size());
  if (!bytes.empty()) memcpy(store->Data(), bytes.data(), bytes.size());
  v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, std::move(store));
  return v8::Uint8Array::New(buffer, 0, bytes.size());
}
v8::Local<v8::ArrayBuffer> NewBuffer(v8::Isolate* isolate, const Bytes& bytes) {
  // The view covers its buffer from offset zero to the end, so handing out the buffer exposes
  // exactly the given bytes.
  return NewBytes(isolate, bytes)->Buffer();
}

Bytes BnBytes(const BIGNUM* bn, size_t pad = 0) {
  // Without `pad` the result is the shortest big-endian form. With it the number is filled up with
  // leading zeros: a P-256 coordinate whose top byte happens to be zero needs 31 bytes but must
  // still come out as 32.
  Bytes out(pad ? pad : static_cast<size_t>(BN_num_bytes(bn)), '\0');
  if (pad)
    BN_bn2binpad(bn, U(out), static_cast<int>(pad));
  else
    BN_bn2bin(bn, U(out));
  return out;
}
// OpenSSL allocates the number and the caller owns it. Null when the key has no such parameter.
Bn GetBn(EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return nullptr;
  return Bn(bn);
}

// The key object for `data`, its algorithm and usages as script sees them.
v8::Local<v8::Object> WrapKey(v8::Local<v8::Context> context, std::unique_ptr<KeyData> data) {
  v8::Isolate* isolate = context->GetIsolate();
  // Instantiating the instance template does not run the constructor callback, which would throw.
  // Failure to allocate is fatal here.
  v8::Local<v8::Object> object =
      KeyTemplate(isolate)->InstanceTemplate()->NewInstance(context).ToLocalChecked();
  v8::Local<v8::Object> algorithm = v8::Object::New(isolate);
  auto set = [&](std::string_view name, v8::Local<v8::Value> value) {
    algorithm->Set(context, StringToSymbol(isolate, name), value).Check();
  };
  set("name", StringToSymbol(isolate, NameOf(data->alg)));
  // Adds the members script expects for each family. Ed25519, X25519, HKDF and PBKDF2 keys show a
  // name and nothing more.
  switch (data->alg) {
    case Alg::kAesCtr: case Alg::kAesCbc: case Alg::kAesGcm: case Alg::kAesKw:
      set("length", v8::Integer::NewFromUnsigned(isolate, data->length));
      break;
    case Alg::kHmac:
      set("length", v8::Integer::NewFromUnsigned(isolate, data->length));
      set("hash", HashObject(context, data->hash));
      break;
    case Alg::kRsaOaep: case Alg::kRsaPss: case Alg::kRsaPkcs1: {
      set("modulusLength", v8::Integer::New(isolate, EVP_PKEY_get_bits(data->pkey.get())));
      // The exponent is shown in its shortest form: 65537 becomes the three bytes 1, 0, 1.
      Bn e = GetBn(data->pkey.get(), OSSL_PKEY_PARAM_RSA_E);
      set("publicExponent", NewBytes(isolate, e ? BnBytes(e.get()) : Bytes()));
      set("hash", HashObject(context, data->hash));
      break;
    }
    case Alg::kEcdsa: case Alg::kEcdh:
      set("namedCurve", StringToSymbol(isolate, data->curve->name));
      break;
    default:
      break;
  }
  std::vector<v8::Local<v8::Value>> usages;
  // Walks the table rather than the input, so each usage is listed once and in a fixed order.
  for (const auto& [usage, name] : kUsageNames)
    if (data->usages & usage) usages.push_back(StringToSymbol(isolate, name));
  object->SetPrivate(context, AlgorithmSlot(isolate), algorithm).Check();
  object->SetPrivate(context, UsagesSlot(isolate),
                     v8::Array::New(isolate, usages.data(), usages.size()))
      .Check();
  // From here the script object owns the record. Nothing between this line and SetWeak may return
  // early, or the record would be left without an owner.
  KeyData* raw = data.release();
  object->SetAlignedPointerInInternalField(kKeyDataField, raw);
  raw->wrapper.Reset(isolate, object);
  // The weak callback receives the record itself and frees it when the object is collected.
  raw->wrapper.SetWeak(raw, &FreeKey, v8::WeakCallbackType::kParameter);
  return object;
}

// ---- Reading arguments --------------------------------------------------------------

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::String> text) {
  v8::String::Utf8Value utf8(isolate, text);
  // Falls back to an empty string when V8 could not produce the UTF-8 text. The length is passed
  // along so that embedded zero characters survive.
  return *utf8 ? std::string(*utf8, utf8.length()) : std::string();
}

std::optional<std::string> ToStr(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
  v8::Local<v8::String> text;
  // ToString can run page code, and that code can throw; the exception then stays pending and the
  // caller has only to return.
  if (!value->ToString(context).ToLocal(&text)) return std::nullopt;
  return ToUtf8(context->GetIsolate(), text);
}

// A BufferSource's bytes, copied.
std::optional<Bytes> ToBytes(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             std::string_view what) {
  // Copying matters because page code can still run while later arguments are read; what it does
  // to the buffer then cannot change the bytes taken here.
  if (value->IsArrayBuffer()) {
    v8::Local<v8::ArrayBuffer> buffer = value.As<v8::ArrayBuffer>();
    const size_t length = buffer->ByteLength();
    // A detached or zero-length buffer reads as no bytes, not as an error.
    if (length == 0 || !buffer->Data()) return Bytes();
    return Bytes(static_cast<const char*>(buffer->Data()), length);
  }
  if (value->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
    v8::Local<v8::ArrayBuffer> buffer = view->Buffer();
    // Views on shared memory are refused. A bare SharedArrayBuffer is not an ArrayBuffer to V8 and
    // ends in the same error at the bottom.
    if (buffer->IsSharedArrayBuffer()) {
      TypeFail(isolate, kCryptoNotBufferSource, what);
      return std::nullopt;
    }
    const size_t length = view->ByteLength();
    if (length == 0 || !buffer->Data()) return Bytes();
    // A view whose range runs past the end of its buffer reads as empty, so the copy below stays
    // inside the buffer.
    if (view->ByteOffset() + length > buffer->ByteLength()) return Bytes();
    return Bytes(static_cast<const char*>(buffer->Data()) + view->ByteOffset(), length);
  }
  TypeFail(isolate, kCryptoNotBufferSource, what);
  return std::nullopt;
}

// A dictionary member: nothing (undefined) when absent; empty with an
// exception pending when its getter threw.
v8::MaybeLocal<v8::Value> Member(v8::Local<v8::Context> context, v8::Local<v8::Object> dict,
                                 std::string_view name) {
  return dict->Get(context, StringToSymbol(context->GetIsolate(), name));
}

// WebIDL's [EnforceRange] integer conversion.
std::optional<uint64_t> ToEnforced(v8::Local<v8::Context> context, v8::Local<v8::Value> value,
                                   uint64_t max, std::string_view what) {
  v8::Local<v8::Number> number;
  // Runs the page's valueOf if there is one. A Symbol or BigInt throws here by the language's own
  // rules.
  if (!value->ToNumber(context).ToLocal(&number)) return std::nullopt;
  double d = number->Value();
  // NaN and the infinities are errors, not zero as in ordinary integer conversion.
  if (!std::isfinite(d)) {
    TypeFail(context->GetIsolate(), kCryptoBadNumber, what);
    return std::nullopt;
  }
  // The fraction goes before the range is checked, so with a maximum of 255 the value 255.9 passes
  // as 255 and -0.5 passes as 0, while 256 and -1 are refused.
  d = std::trunc(d);
  if (d < 0 || d > static_cast<double>(max)) {
    TypeFail(context->GetIsolate(), kCryptoBadNumber, what);
    return std::nullopt;
  }
  return static_cast<uint64_t>(d);
}

// A normalized algorithm. Which members are filled depends on the operation and the name;
// Normalize has already failed if a required one was absent, so the code that runs the operation
// dereferences its required members without testing them.
struct Params {
  Alg name = Alg::kNone;
  Alg hash = Alg::kNone;
  bool has_hash = false;
  const Curve* curve = nullptr;
  std::optional<Bytes> iv, additional_data, counter, label, salt, info, public_exponent;
  std::optional<uint32_t> length, tag_length, salt_length, iterations, modulus_length;
  // Borrowed from the key object found in the dictionary. The handle made while reading that
  // member stays in the calling function's handle scope, which keeps the object alive during the
  // operation.
  KeyData* public_key = nullptr;
};

// Maps a script's name to an algorithm that `op` supports. A name that is known but unfit for the
// operation gets the same NotSupportedError as an unknown one.
std::optional<Alg> NormalizeName(v8::Isolate* isolate, const std::string& name, Op op) {
  for (const AlgName& a : kAlgNames) {
    if (a.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), a.name.begin(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) ==
                 std::tolower(static_cast<unsigned char>(y));
        })) {
      if (Supports(op, a.alg)) return a.alg;
      // Names are unique in the table, so once one has matched there is nothing further to look
      // for.
      break;
    }
  }
  Fail(isolate, kNotSupportedErrorName, kCryptoUnrecognizedAlgorithm);
  return std::nullopt;
}

// Declared ahead because reading a "hash" member normalizes a nested algorithm.
bool Normalize(v8::Local<v8::Context> context, v8::Local<v8::Value> algorithm, Op op, Params* out);

// A required or optional member read with `read`; false when it threw.
template <typename F>
bool ReadMember(v8::Local<v8::Context> context, v8::Local<v8::Object> dict, std::string_view name,
                bool required, F read) {
  v8::Local<v8::Value> value;
  // The property is read exactly once and the value handed to `read`, since a second read could
  // run a getter again and give something else.
  if (!Member(context, dict, name).ToLocal(&value)) return false;
  // Only undefined counts as absent. A null goes to `read` and is converted or refused like other
  // values.
  if (value->IsUndefined()) {
    if (required) return TypeFail(context->GetIsolate(), kCryptoMissingMember, name);
    return true;
  }
  return read(value);
}

// OpenSSL takes parameters' lengths as int: larger ones are refused.
constexpr size_t kMaxParameterBytes = size_t{1} << 30;

bool ReadBytesMember(v8::Local<v8::Context> context, v8::Local<v8::Object> dict,
                     std::string_view name, bool required, std::optional<Bytes>* out) {
  return ReadMember(context, dict, name, required, [&](v8::Local<v8::Value> v) {
    *out = ToBytes(context->GetIsolate(), v, name);
    // The size test comes first because both outcomes end in false: an oversized value throws
    // here, a value of the wrong type has already thrown in ToBytes.
    if (*out && (*out)->size() > kMaxParameterBytes) return ParamFail(context->GetIsolate());
    return out->has_value();
  });
}
bool ReadIntMember(v8::Local<v8::Context> context, v8::Local<v8::Object> dict,
                   std::string_view name, bool required, uint64_t max,
                   std::optional<uint32_t>* out) {
  return ReadMember(context, dict, name, required, [&](v8::Local<v8::Value> v) {
    std::optional<uint64_t> n = ToEnforced(context, v, max, name);
    // Nothing is lost in the cast, as the callers' maximums are at most 0xFFFFFFFF.
    if (n) *out = static_cast<uint32_t>(*n);
    return n.has_value();
  });
}
// Accepts a hash given as a string or as an object with a name. The nested call uses kDigest,
// which reads no members beyond the name, so the recursion stops after one level.
bool ReadHashMember(v8::Local<v8::Context> context, v8::Local<v8::Object> dict, bool required,
                    Params* out) {
  return ReadMember(context, dict, "hash", required, [&](v8::Local<v8::Value> v) {
    Params hash;
    if (!Normalize(context, v, Op::kDigest, &hash)) return false;
    out->hash = hash.name;
    out->has_hash = true;
    return true;
  });
}

// The ranges of the WebIDL types octet, unsigned short and unsigned long, used as the upper bounds
// for ToEnforced.
constexpr uint64_t kOctet = 0xFF;
constexpr uint64_t kUnsignedShort = 0xFFFF;
constexpr uint64_t kUnsignedLong = 0xFFFFFFFF;

// Normalizes `algorithm` for `op`: its name, then the members its
// dictionary has for that operation.
bool Normalize(v8::Local<v8::Context> context, v8::Local<v8::Value> algorithm, Op op, Params* out) {
  v8::Isolate* isolate = context->GetIsolate();
  std::string name;
  v8::Local<v8::Object> dict;
  // A bare string stands for a dictionary that has a name and nothing else.
  if (algorithm->IsObject()) {
    dict = algorithm.As<v8::Object>();
    v8::Local<v8::Value> value;
    if (!Member(context, dict, "name").ToLocal(&value)) return false;
    if (value->IsUndefined()) return TypeFail(isolate, kCryptoMissingMember, "name");
    std::optional<std::string> text = ToStr(context, value);
    if (!text) return false;
    name = *text;
  } else {
    std::optional<std::string> text = ToStr(context, algorithm);
    if (!text) return false;
    name = *text;
    // An empty object lets the member reads below work unchanged for a string: encrypting with
    // just "AES-CBC" gets as far as the missing "iv" and fails there, while "RSA-OAEP", whose
    // label is optional, goes through.
    dict = v8::Object::New(isolate);
  }
  std::optional<Alg> alg = NormalizeName(isolate, name, op);
  if (!alg) return false;
  out->name = *alg;
  const Alg a = *alg;
  const bool aes = a == Alg::kAesCtr || a == Alg::kAesCbc || a == Alg::kAesGcm || a == Alg::kAesKw;
  const bool rsa = a == Alg::kRsaOaep || a == Alg::kRsaPss || a == Alg::kRsaPkcs1;
  // Each return chains its reads with &&, so reading stops at the first member that fails and that
  // member's exception is the one the page sees. Getters in the dictionary run in the order
  // written.
  switch (op) {
    case Op::kEncrypt: case Op::kDecrypt: case Op::kWrapKey: case Op::kUnwrapKey:
      // CBC and CTR take exactly 16 bytes of iv or counter, but sizes are not looked at here. That
      // happens in the cipher code, after the key has been checked.
      if (a == Alg::kAesCbc) return ReadBytesMember(context, dict, "iv", true, &out->iv);
      if (a == Alg::kAesCtr)
        return ReadBytesMember(context, dict, "counter", true, &out->counter) &&
               ReadIntMember(context, dict, "length", true, kOctet, &out->length);
      if (a == Alg::kAesGcm)
        return ReadBytesMember(context, dict, "additionalData", false, &out->additional_data) &&
               ReadBytesMember(context, dict, "iv", true, &out->iv) &&
               ReadIntMember(context, dict, "tagLength", false, kOctet, &out->tag_length);
      if (a == Alg::kRsaOaep) return ReadBytesMember(context, dict, "label", false, &out->label);
      return true;
    case Op::kSign: case Op::kVerify:
      if (a == Alg::kRsaPss)
        return ReadIntMember(context, dict, "saltLength", true, kUnsignedLong, &out->salt_length);
      if (a == Alg::kEcdsa) return ReadHashMember(context, dict, true, out);
      return true;
    case Op::kDigest:
      return true;
    case Op::kGenerateKey:
      if (aes) return ReadIntMember(context, dict, "length", true, kUnsignedShort, &out->length);
      if (a == Alg::kHmac)
        return ReadHashMember(context, dict, true, out) &&
               ReadIntMember(context, dict, "length", false, kUnsignedLong, &out->length);
      if (rsa) {
        if (!ReadHashMember(context, dict, true, out) ||
            !ReadIntMember(context, dict, "modulusLength", true, kUnsignedLong, &out->modulus_length))
          return false;
        return ReadMember(context, dict, "publicExponent", true, [&](v8::Local<v8::Value> v) {
          // The exponent must be a Uint8Array in particular; an ArrayBuffer or another kind of
          // view gives a TypeError.
          if (!v->IsUint8Array()) return TypeFail(isolate, kCryptoNotBigInteger);
          out->public_exponent = ToBytes(isolate, v, "publicExponent");
          return out->public_exponent.has_value();
        });
      }
      // Generation of elliptic-curve and Ed25519/X25519 keys needs the same members as their
      // import, so it shares the code below. AES, HMAC and RSA have all returned by now.
      [[fallthrough]];
    case Op::kImportKey:
      // Guards the import-only reads from a generateKey call that fell through.
      if (op == Op::kImportKey) {
        if (a == Alg::kHmac)
          return ReadHashMember(context, dict, true, out) &&
                 ReadIntMember(context, dict, "length", false, kUnsignedLong, &out->length);
        if (rsa) return ReadHashMember(context, dict, true, out);
      }
      if (a == Alg::kEcdsa || a == Alg::kEcdh)
        return ReadMember(context, dict, "namedCurve", true, [&](v8::Local<v8::Value> v) {
          std::optional<std::string> curve = ToStr(context, v);
          if (!curve) return false;
          // Stores a pointer into kCurves, which later code compares by address.
          out->curve = CurveNamed(*curve);
          if (!out->curve) return Fail(isolate, kNotSupportedErrorName, kCryptoUnrecognizedAlgorithm);
          return true;
        });
      return true;
    case Op::kDeriveBits:
      if (a == Alg::kEcdh || a == Alg::kX25519)
        return ReadMember(context, dict, "public", true, [&](v8::Local<v8::Value> v) {
          // The member must be a CryptoKey. Whether it is public and fits the base key is left to
          // DeriveBits.
          out->public_key = KeyOf(isolate, v);
          if (!out->public_key) return TypeFail(isolate, kCryptoNotKey, "public");
          return true;
        });
      if (a == Alg::kHkdf)
        return ReadHashMember(context, dict, true, out) &&
               ReadBytesMember(context, dict, "info", true, &out->info) &&
               ReadBytesMember(context, dict, "salt", true, &out->salt);
      if (a == Alg::kPbkdf2)
        return ReadHashMember(context, dict, true, out) &&
               ReadIntMember(context, dict, "iterations", true, kUnsignedLong, &out->iterations) &&
               ReadBytesMember(context, dict, "salt", true, &out->salt);
      return true;
    case Op::kGetKeyLength:
      // deriveKey normalizes its target a second time for this operation; AES names its length
      // here, whereas import finds it from the bytes.
      if (aes) return ReadIntMember(context, dict, "length", true, kUnsignedShort, &out->length);
      if (a == Alg::kHmac)
        return ReadHashMember(context, dict, true, out) &&
               ReadIntMember(context, dict, "length", false, kUnsignedLong, &out->length);
      return true;
  }
  return true;
}

// KeyUsage values; TypeError for anything else.
std::optional<uint32_t> ReadUsages(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  // Takes real arrays, not arbitrary iterables.
  if (!value->IsArray()) {
    TypeFail(isolate, kCryptoUsagesNotSequence);
    return std::nullopt;
  }
  v8::Local<v8::Array> array = value.As<v8::Array>();
  uint32_t usages = 0;
  // The length is read once; entries a getter adds or takes away meanwhile
  // read as undefined.
  const uint32_t length = array->Length();
  for (uint32_t i = 0; i < length; ++i) {
    v8::Local<v8::Value> entry;
    // A getter or proxy behind an entry may throw, which ends the read with that exception
    // pending.
    if (!array->Get(context, i).ToLocal(&entry)) return std::nullopt;
    std::optional<std::string> text = ToStr(context, entry);
    if (!text) return std::nullopt;
    bool found = false;
    for (const auto& [usage, name] : kUsageNames) {
      if (name == *text) {
        // Listing a usage twice sets the same bit again and is harmless.
        usages |= usage;
        found = true;
      }
    }
    if (!found) {
      TypeFail(isolate, kCryptoBadUsage);
      return std::nullopt;
    }
  }
  return usages;
}

bool CheckUsages(v8::Isolate* isolate, uint32_t usages, Alg alg, KeyType type) {
  // Any bit left after removing the allowed ones is a usage this kind of key cannot have. For
  // AES-KW, 64 | 128 is allowed, so asking for encrypt (1) leaves 1 and fails.
  if (usages & ~AllowedUsages(alg, type))
    return Fail(isolate, kSyntaxErrorName, kCryptoUsageNotAllowed);
  return true;
}

// The key may serve `usage` for an operation normalized as `alg`.
bool CheckKeyFor(v8::Isolate* isolate, const KeyData* key, Alg alg, uint32_t usage) {
  // A key is tied to the algorithm it was made for: an RSA key imported for RSA-PSS cannot be used
  // under RSA-OAEP, though the numbers would work.
  if (key->alg != alg) return Fail(isolate, kInvalidAccessErrorName, kCryptoKeyMismatch);
  if (!(key->usages & usage)) return Fail(isolate, kInvalidAccessErrorName, kCryptoKeyUsageMissing);
  return true;
}

// ---- Base64url and JWK ------------------------------------------------------------------

std::string Base64Url(const Bytes& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size and not i < size - 2, because the size is unsigned and the subtraction
  // would wrap for inputs of one byte or none.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // The one or two bytes left over are encoded without '=' padding: one byte gives two characters,
  // two bytes give three. The byte 0xFF becomes "_w", the sextets 63 and 48.
  if (bytes.size() - i == 1) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

// Decodes the unpadded URL-safe alphabet. '=', '+', '/' and white space all make it fail, while an
// empty string decodes to no bytes.
std::optional<Bytes> FromBase64Url(const std::string& text) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    else return std::nullopt;
    // Old bits run off the top of the accumulator without harm, since at most 13 low bits are in
    // use at a time. For "_w" it holds 63, then 63 * 64 + 48 = 4080 with 12 bits, and shifting by
    // 4 yields 255.
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Complete input leaves 0, 2 or 4 bits behind, which are dropped unread. Five characters make 30
  // bits: three bytes and six bits over, so the text is refused.
  if (bits >= 6) return std::nullopt;  // a single character left over
  return out;
}

// The members as text, not yet decoded. An unset optional means the member was absent, which the
// import code tells apart from an empty string.
struct Jwk {
  std::optional<std::string> kty, use, alg, crv, x, y, d, n, e, p, q, dp, dq, qi, k;
  std::optional<std::vector<std::string>> key_ops;
  std::optional<bool> ext;
};

// Reads the whole dictionary before anything is judged, so page getters have finished running by
// the time the key is checked.
bool ReadJwk(v8::Local<v8::Context> context, v8::Local<v8::Value> value, Jwk* jwk) {
  v8::Isolate* isolate = context->GetIsolate();
  if (!value->IsObject()) return TypeFail(isolate, kCryptoJwkNotObject);
  v8::Local<v8::Object> dict = value.As<v8::Object>();
  struct Field {
    std::string_view name;
    std::optional<std::string>* out;
  };
  const Field fields[] = {
      {"alg", &jwk->alg}, {"crv", &jwk->crv}, {"d", &jwk->d},   {"dp", &jwk->dp},
      {"dq", &jwk->dq},   {"e", &jwk->e},     {"k", &jwk->k},   {"kty", &jwk->kty},
      {"n", &jwk->n},     {"p", &jwk->p},     {"q", &jwk->q},   {"qi", &jwk->qi},
      {"use", &jwk->use}, {"x", &jwk->x},     {"y", &jwk->y},
  };
  for (const Field& f : fields) {
    // Values are converted with ToString, so a number given for a text member is taken as its
    // digits and fails later if it does not fit.
    if (!ReadMember(context, dict, f.name, false, [&](v8::Local<v8::Value> v) {
          *f.out = ToStr(context, v);
          return f.out->has_value();
        }))
      return false;
  }
  // Any value other than undefined is taken by its truthiness.
  if (!ReadMember(context, dict, "ext", false, [&](v8::Local<v8::Value> v) {
        jwk->ext = v->BooleanValue(isolate);
        return true;
      }))
    return false;
  return ReadMember(context, dict, "key_ops", false, [&](v8::Local<v8::Value> v) {
    if (!v->IsArray()) return TypeFail(isolate, kCryptoUsagesNotSequence);
    v8::Local<v8::Array> array = v.As<v8::Array>();
    std::vector<std::string> ops;
    const uint32_t length = array->Length();
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> entry;
      if (!array->Get(context, i).ToLocal(&entry)) return false;
      std::optional<std::string> text = ToStr(context, entry);
      if (!text) return false;
      ops.push_back(*text);
    }
    // Stored even when the list is empty: an empty key_ops permits nothing, whereas an absent one
    // sets no limit.
    jwk->key_ops = std::move(ops);
    return true;
  });
}

// The checks every JWK import makes: kty, use, key_ops and ext against
// what is asked.
bool CheckJwkCommon(v8::Isolate* isolate, const Jwk& jwk, std::string_view kty,
                    std::string_view use, uint32_t usages, bool extractable) {
  if (!jwk.kty || *jwk.kty != kty) return DataFail(isolate);
  // The "use" member is looked at only when usages are asked for, so a public ECDH key with an
  // empty usage list is not held to it.
  if (usages && jwk.use && *jwk.use != use) return DataFail(isolate);
  if (jwk.key_ops) {
    uint32_t ops = 0;
    for (const std::string& op : *jwk.key_ops) {
      bool known = false;
      for (const auto& [usage, name] : kUsageNames) {
        if (name == op) {
          // Repeats are found through the bit already set, so this applies to the names in the
          // usage table.
          if (ops & usage) return DataFail(isolate);  // listed twice
          ops |= usage;
          known = true;
        }
      }
      (void)known;  // unknown operations are allowed and ignored
    }
    // Each usage asked for must be listed in the JWK. With key_ops ["sign"] the set is 4; asking
    // for sign and verify is 12, and 12 & ~4 leaves 8, so the import fails.
    if (usages & ~ops) return DataFail(isolate);
  }
  // A JWK marked as not extractable cannot be imported as extractable. The other way round is
  // allowed.
  if (jwk.ext && !*jwk.ext && extractable) return DataFail(isolate);
  return true;
}

// A missing member and one that does not decode both give a DataError. An empty string passes as
// no bytes, so callers that need content test for that themselves.
std::optional<Bytes> JwkBytes(v8::Isolate* isolate, const std::optional<std::string>& field) {
  if (!field) {
    DataFail(isolate);
    return std::nullopt;
  }
  std::optional<Bytes> bytes = FromBase64Url(*field);
  if (!bytes) DataFail(isolate);
  return bytes;
}

// The JWK "alg" value, written on export and compared on import: AES-GCM with 256 bits is
// "A256GCM", HMAC with SHA-256 is "HS256". The length matters for AES alone; other callers pass 0
// or have it ignored. Elliptic-curve keys give an empty name.
std::string JwkAlgName(Alg alg, Alg hash, uint32_t length) {
  const std::string bits = std::to_string(length);
  switch (alg) {
    case Alg::kAesCtr: return "A" + bits + "CTR";
    case Alg::kAesCbc: return "A" + bits + "CBC";
    case Alg::kAesGcm: return "A" + bits + "GCM";
    case Alg::kAesKw: return "A" + bits + "KW";
    case Alg::kHmac: return "HS" + std::string(HashSuffix(hash));
    case Alg::kRsaPkcs1: return "RS" + std::string(HashSuffix(hash));
    case Alg::kRsaPss: return "PS" + std::string(HashSuffix(hash));
    case Alg::kRsaOaep:
      // SHA-1 is the unmarked default of RSA-OAEP in JWK, so it has no suffix; SHA-256 gives
      // "RSA-OAEP-256".
      return hash == Alg::kSha1 ? "RSA-OAEP" : "RSA-OAEP-" + std::string(HashSuffix(hash));
    default: return "";
  }
}

// ---- Making keys from material ------------------------------------------------------------

Pkey EcKeyFrom(const Curve* curve, const Bytes& point, const Bytes* scalar) {
  Pkey out;
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld) return out;
  Bn priv;
  // A null scalar means a public key. The number must outlive the parameter builder's conversion
  // below, because the builder keeps a pointer to it, not a copy.
  if (scalar) priv.reset(BN_bin2bn(U(*scalar), static_cast<int>(scalar->size()), nullptr));
  if (!OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve->ossl.data(), 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) ||
      (scalar && (!priv || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()))))
    return out;
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* pkey = nullptr;
  // The selection has to match what was pushed: a key pair when there is a private scalar,
  // otherwise the public half.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &pkey, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1)
    return out;
  out.reset(pkey);
  // The point must lie on the curve, and a private scalar must match it.
  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  // Building a key from parameters does not prove that its parts belong together, so the result is
  // thrown away unless these checks pass.
  if (!check || EVP_PKEY_public_check(check.get()) != 1 ||
      (scalar && EVP_PKEY_pairwise_check(check.get()) != 1))
    out.reset();
  return out;
}

// Builds an RSA key from named big-endian numbers. With `private_key` set the list is expected to
// hold the private exponent, the primes and the CRT values besides n and e.
Pkey RsaKeyFrom(const std::vector<std::pair<const char*, Bytes>>& parts, bool private_key) {
  Pkey out;
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld) return out;
  // Holds the numbers until the parameters have been converted: the builder refers to them by
  // pointer, so freeing one inside the loop would leave it dangling.
  std::vector<Bn> bns;
  for (const auto& [name, bytes] : parts) {
    bns.emplace_back(BN_bin2bn(U(bytes), static_cast<int>(bytes.size()), nullptr));
    if (!bns.back() || !OSSL_PARAM_BLD_push_BN(bld.get(), name, bns.back().get())) return out;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* pkey = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &pkey, private_key ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1)
    return out;
  out.reset(pkey);
  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  // For a private key the pairwise check confirms that the private half fits the public one; a
  // public key has just its own values to check.
  if (!check || (private_key ? EVP_PKEY_pairwise_check(check.get()) : EVP_PKEY_public_check(check.get())) != 1)
    out.reset();
  return out;
}

// ECDSA and ECDH map to one OpenSSL type, as do the three RSA schemes. The EVP_PKEY alone
// therefore cannot tell which algorithm a key was imported for.
int PkeyIdFor(Alg alg) {
  switch (alg) {
    case Alg::kRsaOaep: case Alg::kRsaPss: case Alg::kRsaPkcs1: return EVP_PKEY_RSA;
    case Alg::kEcdsa: case Alg::kEcdh: return EVP_PKEY_EC;
    case Alg::kEd25519: return EVP_PKEY_ED25519;
    case Alg::kX25519: return EVP_PKEY_X25519;
    default: return EVP_PKEY_NONE;
  }
}

const Curve* CurveOfPkey(EVP_PKEY* pkey) {
  char name[64];
  size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof(name), &length) != 1)
    return nullptr;
  int nid = OBJ_sn2nid(name);
  // The group may be reported under its short name, such as prime256v1, or its NIST name, such as
  // P-256, so both lookups are tried. A curve outside kCurves ends as null.
  if (nid == NID_undef) nid = EC_curve_nist2nid(name);
  return CurveOfNid(nid);
}

// An asymmetric key read from DER (SPKI or PKCS#8): it must be of the
// algorithm's key type (and curve), with nothing after it.
bool PkeyFromDer(v8::Isolate* isolate, const Bytes& der, bool private_key, const Params& params,
                 KeyData* key) {
  // The d2i functions move this pointer past what they read, which is how trailing bytes are
  // noticed.
  const unsigned char* p = U(der);
  Pkey pkey;
  if (private_key) {
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> info(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())));
    // The DER must end exactly where the structure does. A failed parse, or bytes left over,
    // leaves pkey empty for the common check below.
    if (info && p == U(der) + der.size()) pkey.reset(EVP_PKCS82PKEY(info.get()));
  } else {
    pkey.reset(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    if (p != U(der) + der.size()) pkey.reset();
  }
  if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != PkeyIdFor(params.name)) return DataFail(isolate);
  if (params.name == Alg::kEcdsa || params.name == Alg::kEcdh) {
    // params.curve is never null for these algorithms, so a null from an unsupported curve counts
    // as a mismatch too.
    if (CurveOfPkey(pkey.get()) != params.curve) return DataFail(isolate);
    PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1) return DataFail(isolate);
  }
  key->pkey = std::move(pkey);
  return true;
}

// ---- Import ---------------------------------------------------------------------------------

enum class Format { kRaw, kSpki, kPkcs8, kJwk };

// Formats are matched exactly, case included; anything else is a TypeError. The argument is
// converted to a string first, which may throw.
std::optional<Format> ReadFormat(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
  std::optional<std::string> text = ToStr(context, value);
  if (!text) return std::nullopt;
  if (*text == "raw") return Format::kRaw;
  if (*text == "spki") return Format::kSpki;
  if (*text == "pkcs8") return Format::kPkcs8;
  if (*text == "jwk") return Format::kJwk;
  TypeFail(context->GetIsolate(), kCryptoBadFormat);
  return std::nullopt;
}

// The key data of an import: bytes, or a JWK.
struct KeyInput {
  // One of the two is filled, depending on the format: jwk for kJwk, bytes for the others.
  Bytes bytes;
  Jwk jwk;
};

bool ImportSecret(v8::Isolate* isolate, Format format, const KeyInput& in, const Params& params,
                  uint32_t usages, bool extractable, KeyData* key) {
  // The caller has already checked the usages against the algorithm; this part judges the material
  // and its length.
  const Alg a = params.name;
  Bytes secret;
  if (format == Format::kRaw) {
    if (in.bytes.size() > kMaxParameterBytes) return DataFail(isolate);
    secret = in.bytes;
  } else if (format == Format::kJwk && a != Alg::kPbkdf2 && a != Alg::kHkdf) {
    // The "use" value a JWK must carry, if it carries one: "sig" for HMAC, "enc" for the AES
    // algorithms.
    const std::string_view use = a == Alg::kHmac ? "sig" : "enc";
    if (!CheckJwkCommon(isolate, in.jwk, "oct", use, usages, extractable)) return false;
    std::optional<Bytes> k = JwkBytes(isolate, in.jwk.k);
    if (!k) return false;
    if (k->size() > kMaxParameterBytes) return DataFail(isolate);
    secret = std::move(*k);
  } else {
    // Reached for spki and pkcs8, which describe asymmetric keys, and for a JWK meant for PBKDF2
    // or HKDF, which are imported from raw bytes.
    return Fail(isolate, kNotSupportedErrorName, kCryptoFormatUnsupported);
  }
  key->type = KeyType::kSecret;
  // Input for a derivation can have any length, even none, because it is a password or shared
  // secret and not a key of fixed size. It can never be made extractable.
  if (a == Alg::kPbkdf2 || a == Alg::kHkdf) {
    if (extractable) return Fail(isolate, kSyntaxErrorName, kCryptoMustNotExtract);
  } else if (a == Alg::kHmac) {
    key->hash = params.hash;
    if (secret.empty()) return DataFail(isolate);
    const uint64_t bits = secret.size() * 8ull;
    uint64_t length = bits;
    if (params.length) {
      length = *params.length;
      // A given length may cut off less than one whole byte. For 16 bytes, or 128 bits, 121 to 128
      // are accepted; 120 would need just 15 bytes and 129 more than there are. The secret is
      // known not to be empty, so bits - 8 cannot go below zero.
      if (length > bits || length <= bits - 8) return DataFail(isolate);
    }
    key->length = static_cast<uint32_t>(length);
    if (format == Format::kJwk && in.jwk.alg &&
        *in.jwk.alg != JwkAlgName(Alg::kHmac, params.hash, 0))
      return DataFail(isolate);
  } else {
    // AES-128, AES-192 and AES-256. AesCipher picks the cipher from this size and depends on it
    // being one of the three.
    if (secret.size() != 16 && secret.size() != 24 && secret.size() != 32) return DataFail(isolate);
    key->length = static_cast<uint32_t>(secret.size() * 8);
    // An "alg" in the JWK must name this algorithm with this very key size: "A128GCM" with 32
    // bytes of key is refused.
    if (format == Format::kJwk && in.jwk.alg && *in.jwk.alg != JwkAlgName(a, Alg::kNone, key->length))
      return DataFail(isolate);
  }
  key->secret = std::move(secret);
  return true;
}

bool ImportAsymmetric(v8::Isolate* isolate, Format format, const KeyInput& in, const Params& params,
                      uint32_t usages, bool extractable, KeyData* key) {
  const Alg a = params.name;
  const bool rsa = a == Alg::kRsaOaep || a == Alg::kRsaPss || a == Alg::kRsaPkcs1;
  const bool ec = a == Alg::kEcdsa || a == Alg::kEcdh;
  key->hash = params.hash;
  key->curve = params.curve;
  switch (format) {
    case Format::kSpki:
    case Format::kPkcs8:
      key->type = format == Format::kSpki ? KeyType::kPublic : KeyType::kPrivate;
      // The usages are judged before the material is parsed, so a call wrong in both ways gets the
      // SyntaxError and not the DataError.
      if (!CheckUsages(isolate, usages, a, key->type)) return false;
      return PkeyFromDer(isolate, in.bytes, format == Format::kPkcs8, params, key);
    case Format::kRaw: {
      if (rsa) return Fail(isolate, kNotSupportedErrorName, kCryptoFormatUnsupported);
      key->type = KeyType::kPublic;
      if (!CheckUsages(isolate, usages, a, key->type)) return false;
      if (ec) {
        key->pkey = EcKeyFrom(params.curve, in.bytes, nullptr);
      } else {
        // OpenSSL itself refuses a raw key of the wrong size by returning null, which the shared
        // return below reports.
        key->pkey.reset(EVP_PKEY_new_raw_public_key(PkeyIdFor(a), nullptr, U(in.bytes), in.bytes.size()));
      }
      return key->pkey ? true : DataFail(isolate);
    }
    case Format::kJwk: {
      const Jwk& jwk = in.jwk;
      // A "d" member alone decides that a JWK is private, and with that which usages it may have.
      key->type = jwk.d ? KeyType::kPrivate : KeyType::kPublic;
      if (!CheckUsages(isolate, usages, a, key->type)) return false;
      const std::string_view use = a == Alg::kRsaOaep ? "enc" : a == Alg::kEcdh || a == Alg::kX25519 ? "enc" : "sig";
      const std::string_view kty = rsa ? "RSA" : ec ? "EC" : "OKP";
      if (!CheckJwkCommon(isolate, jwk, kty, use, usages, extractable)) return false;
      if (rsa) {
        if (jwk.alg && *jwk.alg != JwkAlgName(a, params.hash, 0)) return DataFail(isolate);
        std::vector<std::pair<const char*, Bytes>> parts;
        const std::pair<const char*, const std::optional<std::string>*> pub[] = {
            {OSSL_PKEY_PARAM_RSA_N, &jwk.n}, {OSSL_PKEY_PARAM_RSA_E, &jwk.e}};
        const std::pair<const char*, const std::optional<std::string>*> priv[] = {
            {OSSL_PKEY_PARAM_RSA_D, &jwk.d},        {OSSL_PKEY_PARAM_RSA_FACTOR1, &jwk.p},
            {OSSL_PKEY_PARAM_RSA_FACTOR2, &jwk.q},  {OSSL_PKEY_PARAM_RSA_EXPONENT1, &jwk.dp},
            {OSSL_PKEY_PARAM_RSA_EXPONENT2, &jwk.dq}, {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, &jwk.qi}};
        for (const auto& [name, field] : pub) {
          std::optional<Bytes> bytes = JwkBytes(isolate, *field);
          // Two kinds of failure meet here: a missing or malformed member has already thrown
          // inside JwkBytes, while an empty one still needs its error thrown.
          if (!bytes || bytes->empty()) return bytes ? DataFail(isolate) : false;
          parts.emplace_back(name, std::move(*bytes));
        }
        if (jwk.d) {
          // Keys without their primes are not supported.
          for (const auto& [name, field] : priv) {
            std::optional<Bytes> bytes = JwkBytes(isolate, *field);
            if (!bytes || bytes->empty()) return bytes ? DataFail(isolate) : false;
            parts.emplace_back(name, std::move(*bytes));
          }
        }
        key->pkey = RsaKeyFrom(parts, jwk.d.has_value());
        return key->pkey ? true : DataFail(isolate);
      }
      if (ec) {
        // An unknown curve name gives null, which never equals the requested curve, so it fails
        // with the same DataError.
        if (!jwk.crv || CurveNamed(*jwk.crv) != params.curve) return DataFail(isolate);
        std::optional<Bytes> x = JwkBytes(isolate, jwk.x);
        if (!x) return false;
        std::optional<Bytes> y = JwkBytes(isolate, jwk.y);
        if (!y) return false;
        // Coordinates must have their full width, leading zeros included: 32 bytes for P-256, 66
        // for P-521. A shortened coordinate would shift the halves of the joined point below.
        if (x->size() != params.curve->bytes || y->size() != params.curve->bytes) return DataFail(isolate);
        // The uncompressed point form: the byte 4, then x, then y, which is 65 bytes for P-256.
        const Bytes point = "\x04" + *x + *y;
        std::optional<Bytes> d;
        if (jwk.d) {
          d = JwkBytes(isolate, jwk.d);
          if (!d) return false;
          if (d->size() != params.curve->bytes) return DataFail(isolate);
        }
        key->pkey = EcKeyFrom(params.curve, point, d ? &*d : nullptr);
        return key->pkey ? true : DataFail(isolate);
      }
      // Ed25519, X25519.
      if (!jwk.crv || *jwk.crv != NameOf(a)) return DataFail(isolate);
      // Ed25519 keys may call themselves "EdDSA" or "Ed25519". For X25519 an "alg" member is not
      // looked at.
      if (a == Alg::kEd25519 && jwk.alg && *jwk.alg != "EdDSA" && *jwk.alg != NameOf(a))
        return DataFail(isolate);
      std::optional<Bytes> x = JwkBytes(isolate, jwk.x);
      if (!x) return false;
      if (jwk.d) {
        std::optional<Bytes> d = JwkBytes(isolate, jwk.d);
        if (!d) return false;
        key->pkey.reset(EVP_PKEY_new_raw_private_key(PkeyIdFor(a), nullptr, U(*d), d->size()));
        // The public half given must be the private key's.
        Bytes derived(32, '\0');
        size_t length = derived.size();
        // OpenSSL works out the public half from the private one, so the JWK's x adds nothing to
        // the key; it is compared so that a JWK with halves that do not match is refused.
        if (!key->pkey || EVP_PKEY_get_raw_public_key(key->pkey.get(), U(derived), &length) != 1 ||
            derived != *x)
          return DataFail(isolate);
        return true;
      }
      key->pkey.reset(EVP_PKEY_new_raw_public_key(PkeyIdFor(a), nullptr, U(*x), x->size()));
      return key->pkey ? true : DataFail(isolate);
    }
  }
  return false;
}

// importKey's steps after its arguments are read: the key object, or
// empty with an exception pending.
v8::MaybeLocal<v8::Object> ImportKey(v8::Local<v8::Context> context, Format format,
                                     const KeyInput& in, const Params& params, bool extractable,
                                     uint32_t usages) {
  v8::Isolate* isolate = context->GetIsolate();
  // Owned here until WrapKey takes it over, so each failing return below also frees the record and
  // wipes its secret.
  auto key = std::make_unique<KeyData>();
  key->alg = params.name;
  key->extractable = extractable;
  key->usages = usages;
  const Alg a = params.name;
  const bool secret = a == Alg::kAesCtr || a == Alg::kAesCbc || a == Alg::kAesGcm ||
                      a == Alg::kAesKw || a == Alg::kHmac || a == Alg::kPbkdf2 || a == Alg::kHkdf;
  if (secret) {
    // A secret key's type is known in advance. For asymmetric keys the type comes out of the
    // input, so ImportAsymmetric makes this check itself once it knows.
    if (!CheckUsages(isolate, usages, a, KeyType::kSecret)) return {};
    if (!ImportSecret(isolate, format, in, params, usages, extractable, key.get())) return {};
  } else if (!ImportAsymmetric(isolate, format, in, params, usages, extractable, key.get())) {
    return {};
  }
  // A secret or private key with no usage could do nothing and is refused. A public key may have
  // none, as ECDH peers do. This comes after the material was read, so bad data is reported first.
  if (key->type != KeyType::kPublic && key->usages == 0) {
    Fail(isolate, kSyntaxErrorName, kCryptoUsagesEmpty);
    return {};
  }
  return WrapKey(context, std::move(key));
}

// ---- Export ------------------------------------------------------------------------------------

// The JWK's members in order, all strings but ext and key_ops.
struct JwkOut {
  // Filled by ExportJwk and then turned into a script object or JSON text, so both forms carry the
  // same members. The usages and extractable flag are taken from the key at that point.
  std::vector<std::pair<std::string, std::string>> fields;
};

// Collects what the key's kind calls for. On an error the list may be half filled; callers then
// drop it.
bool ExportJwk(v8::Isolate* isolate, const KeyData& key, JwkOut* out) {
  auto add = [&](std::string name, std::string value) { out->fields.emplace_back(std::move(name), std::move(value)); };
  switch (key.alg) {
    case Alg::kAesCtr: case Alg::kAesCbc: case Alg::kAesGcm: case Alg::kAesKw: case Alg::kHmac:
      add("kty", "oct");
      add("k", Base64Url(key.secret));
      add("alg", JwkAlgName(key.alg, key.hash, key.length));
      return true;
    case Alg::kRsaOaep: case Alg::kRsaPss: case Alg::kRsaPkcs1: {
      add("kty", "RSA");
      add("alg", JwkAlgName(key.alg, key.hash, 0));
      // The JWK member beside the OpenSSL parameter that holds it. The private ones are the same
      // six that the import requires, so an exported private key can be read back.
      std::vector<std::pair<const char*, const char*>> parts = {{"n", OSSL_PKEY_PARAM_RSA_N},
                                                              {"e", OSSL_PKEY_PARAM_RSA_E}};
      if (key.type == KeyType::kPrivate) {
        parts.insert(parts.end(), {{"d", OSSL_PKEY_PARAM_RSA_D},
                                   {"p", OSSL_PKEY_PARAM_RSA_FACTOR1},
                                   {"q", OSSL_PKEY_PARAM_RSA_FACTOR2},
                                   {"dp", OSSL_PKEY_PARAM_RSA_EXPONENT1},
                                   {"dq", OSSL_PKEY_PARAM_RSA_EXPONENT2},
                                   {"qi", OSSL_PKEY_PARAM_RSA_COEFFICIENT1}});
      }
      for (const auto& [name, param] : parts) {
        Bn bn = GetBn(key.pkey.get(), param);
        if (!bn) return OpFail(isolate);
        // RSA numbers are written in their shortest form, without padding: an exponent of 65537
        // becomes "AQAB".
        add(name, Base64Url(BnBytes(bn.get())));
      }
      return true;
    }
    case Alg::kEcdsa: case Alg::kEcdh: {
      add("kty", "EC");
      add("crv", std::string(key.curve->name));
      Bn x = GetBn(key.pkey.get(), OSSL_PKEY_PARAM_EC_PUB_X);
      Bn y = GetBn(key.pkey.get(), OSSL_PKEY_PARAM_EC_PUB_Y);
      if (!x || !y) return OpFail(isolate);
      // Padded to the curve's size, as the import refuses coordinates that are shorter.
      add("x", Base64Url(BnBytes(x.get(), key.curve->bytes)));
      add("y", Base64Url(BnBytes(y.get(), key.curve->bytes)));
      if (key.type == KeyType::kPrivate) {
        Bn d = GetBn(key.pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY);
        if (!d) return OpFail(isolate);
        add("d", Base64Url(BnBytes(d.get(), key.curve->bytes)));
      }
      return true;
    }
    case Alg::kEd25519: case Alg::kX25519: {
      add("kty", "OKP");
      add("crv", std::string(NameOf(key.alg)));
      if (key.alg == Alg::kEd25519) add("alg", "EdDSA");
      Bytes x(32, '\0');
      size_t length = x.size();
      // The length goes in as the buffer's size and comes back as the bytes written. Both curves
      // have 32-byte keys.
      if (EVP_PKEY_get_raw_public_key(key.pkey.get(), U(x), &length) != 1) return OpFail(isolate);
      x.resize(length);
      add("x", Base64Url(x));
      if (key.type == KeyType::kPrivate) {
        Bytes d(32, '\0');
        length = d.size();
        if (EVP_PKEY_get_raw_private_key(key.pkey.get(), U(d), &length) != 1) return OpFail(isolate);
        d.resize(length);
        add("d", Base64Url(d));
      }
      return true;
    }
    default:
      // HKDF and PBKDF2 secrets have no JWK form.
      return Fail(isolate, kNotSupportedErrorName, kCryptoFormatUnsupported);
  }
}

std::vector<std::string> UsageNames(uint32_t usages) {
  std::vector<std::string> out;
  for (const auto& [usage, name] : kUsageNames)
    if (usages & usage) out.emplace_back(name);
  return out;
}

// The key's bytes in a byte format.
std::optional<Bytes> ExportBytes(v8::Isolate* isolate, const KeyData& key, Format format) {
  const bool secret = key.type == KeyType::kSecret;
  if (format == Format::kRaw) {
    if (secret) return key.secret;
    // Raw is the form of secrets and public keys. A private key asked for in it gives
    // InvalidAccessError, since the format exists but not for this half.
    if (key.type != KeyType::kPublic) {
      Fail(isolate, kInvalidAccessErrorName, kCryptoFormatUnsupported);
      return std::nullopt;
    }
    if (key.alg == Alg::kEcdsa || key.alg == Alg::kEcdh) {
      Bn x = GetBn(key.pkey.get(), OSSL_PKEY_PARAM_EC_PUB_X);
      Bn y = GetBn(key.pkey.get(), OSSL_PKEY_PARAM_EC_PUB_Y);
      if (!x || !y) {
        OpFail(isolate);
        return std::nullopt;
      }
      return "\x04" + BnBytes(x.get(), key.curve->bytes) + BnBytes(y.get(), key.curve->bytes);
    }
    if (key.alg == Alg::kEd25519 || key.alg == Alg::kX25519) {
      Bytes x(32, '\0');
      size_t length = x.size();
      if (EVP_PKEY_get_raw_public_key(key.pkey.get(), U(x), &length) != 1) {
        OpFail(isolate);
        return std::nullopt;
      }
      return x;
    }
    Fail(isolate, kNotSupportedErrorName, kCryptoFormatUnsupported);
    return std::nullopt;
  }
  if (secret) {
    Fail(isolate, kNotSupportedErrorName, kCryptoFormatUnsupported);
    return std::nullopt;
  }
  // spki goes with public keys and pkcs8 with private ones. The two comparisons must agree: both
  // true or both false passes, a mix fails.
  if ((format == Format::kSpki) != (key.type == KeyType::kPublic)) {
    Fail(isolate, kInvalidAccessErrorName, kCryptoFormatUnsupported);
    return std::nullopt;
  }
  unsigned char* der = nullptr;
  int length = -1;
  if (format == Format::kSpki) {
    // With a null pointer to start from, OpenSSL allocates the output buffer, which is this code's
    // to free.
    length = i2d_PUBKEY(key.pkey.get(), &der);
  } else {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.pkey.get());
    if (info) {
      length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
      PKCS8_PRIV_KEY_INFO_free(info);
    }
  }
  if (length < 0 || !der) {
    OpFail(isolate);
    return std::nullopt;
  }
  Bytes out(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  // The DER may hold a private key, so the buffer is cleared as it is freed. `out` already has its
  // own copy.
  OPENSSL_clear_free(der, static_cast<size_t>(length));
  return out;
}

v8::Local<v8::Object> JwkObject(v8::Local<v8::Context> context, const KeyData& key, const JwkOut& jwk) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  for (const auto& [name, value] : jwk.fields) {
    if (value.empty() && name == "alg") continue;
    // Defines an own property directly, so a setter the page has put on Object.prototype is not
    // run and does not see key material.
    object->CreateDataProperty(context, StringToSymbol(isolate, name), StringToV8(isolate, value)).Check();
  }
  std::vector<v8::Local<v8::Value>> ops;
  for (const std::string& usage : UsageNames(key.usages)) ops.push_back(StringToSymbol(isolate, usage));
  object->CreateDataProperty(context, StringToSymbol(isolate, "key_ops"),
                             v8::Array::New(isolate, ops.data(), ops.size()))
      .Check();
  object->CreateDataProperty(context, StringToSymbol(isolate, "ext"), v8::Boolean::New(isolate, key.extractable))
      .Check();
  return object;
}

// The JWK as JSON text (for wrapKey), written here rather than by the
// page's JSON.stringify: the members are ours and need no escaping.
Bytes JwkJson(const KeyData& key, const JwkOut& jwk) {
  std::string out = "{";
  for (const auto& [name, value] : jwk.fields) {
    if (value.empty() && name == "alg") continue;
    // Each member ends with a comma. That is correct because key_ops and ext always follow.
    out += "\"" + name + "\":\"" + value + "\",";
  }
  out += "\"key_ops\":[";
  bool first = true;
  for (const std::string& usage : UsageNames(key.usages)) {
    if (!first) out += ",";
    out += "\"" + usage + "\"";
    first = false;
  }
  // `ext` repeats the key's flag. Export refuses keys that are not extractable, so the text
  // written for wrapKey says true.
  out += std::string("],\"ext\":") + (key.extractable ? "true" : "false") + "}";
  return out;
}

// ---- Symmetric ciphers ----------------------------------------------------------------------------

const EVP_CIPHER* AesCipher(Alg alg, size_t key_bytes) {
  // Sizes other than 128 and 192 bits take the 256-bit cipher, so the key must already be known to
  // have 16, 24 or 32 bytes. Import and generation see to that.
  const int bits = static_cast<int>(key_bytes * 8);
  switch (alg) {
    case Alg::kAesCbc:
      return bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case Alg::kAesCtr:
      return bits == 128 ? EVP_aes_128_ctr() : bits == 192 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
    case Alg::kAesGcm:
      return bits == 128 ? EVP_aes_128_gcm() : bits == 192 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
    case Alg::kAesKw:
      return bits == 128 ? EVP_aes_128_wrap() : bits == 192 ? EVP_aes_192_wrap() : EVP_aes_256_wrap();
    default:
      return nullptr;
  }
}

std::optional<Bytes> RunCipher(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv,
                               const Bytes& input, bool encrypt, bool padding = true) {
  // One pass over the whole input for CBC, CTR and key wrap. It throws nothing; an empty result
  // means failure, and callers choose the error. For CBC decryption that includes bad padding.
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // OpenSSL refuses the key-wrap ciphers unless this flag is set, and it must be set before the
  // cipher is initialized. The other modes ignore it.
  EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  // An empty iv is passed as null, which makes key wrap use its standard initial value.
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, U(key), iv.empty() ? nullptr : U(iv), encrypt) != 1)
    return std::nullopt;
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
  // Two spare blocks are more than any of the modes adds: CBC padding adds up to 16 bytes and key
  // wrap 8.
  Bytes out(input.size() + 2 * EVP_MAX_BLOCK_LENGTH, '\0');
  int n = 0, m = 0;
  if (EVP_CipherUpdate(ctx.get(), U(out), &n, U(input), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), U(out) + n, &m) != 1)
    return std::nullopt;
  // The buffer was made larger than needed, so it is cut to what the two calls wrote.
  out.resize(static_cast<size_t>(n + m));
  return out;
}

// OpenSSL counts in int. With this limit the input length and the slightly larger output both fit.
constexpr size_t kMaxCipherInput = size_t{1} << 30;

std::optional<Bytes> AesCtr(v8::Isolate* isolate, const KeyData& key, const Params& p, const Bytes& input) {
  // The counter block is 16 bytes, and `length` says how many of its low bits count. The rest is a
  // nonce that has to stay unchanged.
  if (p.counter->size() != 16 || *p.length == 0 || *p.length > 128) {
    ParamFail(isolate);
    return std::nullopt;
  }
  const uint32_t bits = *p.length;
  // Rounded up, because a partial last block also uses up a counter value: 17 bytes take 2 blocks.
  const uint64_t blocks = (input.size() + 15) / 16;
  // The counter's low `bits` bits count the blocks and wrap without
  // touching the rest of the block; they must not come round to a value
  // already used.
  Bytes counter = *p.counter;
  // With 4 counting bits there are 16 different blocks, so 17 blocks would repeat keystream and
  // are refused. From 64 bits on no input can reach the limit, and the shift would not be defined
  // either.
  if (bits < 64 && blocks > (uint64_t{1} << bits)) {
    ParamFail(isolate);
    return std::nullopt;
  }
  // The counter's value in its low bits (up to 64 of them matter here).
  uint64_t low = 0;
  // Reads the last 8 bytes of the counter as a big-endian number.
  for (int i = 8; i < 16; ++i) low = (low << 8) | uint8_t(counter[i]);
  const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  const uint64_t value = low & mask;
  // How many blocks can run before the counting bits are back at zero. With 8 bits and a last byte
  // of 0xFE, mask is 255 and value 254, which gives 2. At exactly 64 bits with a value of zero the
  // sum wraps to 0, which stands for 2^64 blocks and is tested for below.
  const uint64_t before_wrap = bits >= 64 ? ~uint64_t{0} - value + 1 : (mask - value) + 1;
  const EVP_CIPHER* cipher = AesCipher(Alg::kAesCtr, key.secret.size());
  // Above 64 bits the counter cannot come round within one call: OpenSSL's
  // whole-block count is the same.
  if (bits > 64 || blocks <= before_wrap || before_wrap == 0) {
    // The usual case in one call. OpenSSL increments all 128 bits, which gives the same blocks as
    // long as no carry leaves the counting bits.
    std::optional<Bytes> out = RunCipher(cipher, key.secret, counter, input, true);
    if (!out) OpFail(isolate);
    return out;
  }
  // Splits the input where the counting bits wrap. In the example above with 5 blocks, the first 2
  // (32 bytes) run with the counter as given and the last 3 after it was set back.
  const size_t first = static_cast<size_t>(before_wrap * 16);
  std::optional<Bytes> head = RunCipher(cipher, key.secret, counter, input.substr(0, first), true);
  // The same block with its counter bits at zero.
  for (int i = 15, left = static_cast<int>(bits); i >= 0 && left > 0; --i, left -= 8) {
    // Clears the counting bits from the last byte backwards. With 12 bits, byte 15 is cleared
    // whole and byte 14, with 4 bits left, is masked with 0xF0, so its upper half stays part of
    // the nonce.
    const uint8_t keep = left >= 8 ? 0 : static_cast<uint8_t>(0xFF << left);
    counter[i] = static_cast<char>(uint8_t(counter[i]) & keep);
  }
  // A second run from the wrapped counter. One continued run would have carried into the nonce
  // bits and given different keystream.
  std::optional<Bytes> tail = RunCipher(cipher, key.secret, counter, input.substr(first), true);
  if (!head || !tail) {
    OpFail(isolate);
    return std::nullopt;
  }
  return *head + *tail;
}

std::optional<Bytes> AesGcm(v8::Isolate* isolate, const KeyData& key, const Params& p, const Bytes& input,
                            bool encrypt) {
  // The tag length is optional and defaults to the full 16 bytes. Other values must be among those
  // GCM knows; 100, for instance, is refused.
  const uint32_t tag_bits = p.tag_length.value_or(128);
  if (tag_bits != 32 && tag_bits != 64 && tag_bits != 96 && tag_bits != 104 && tag_bits != 112 &&
      tag_bits != 120 && tag_bits != 128) {
    ParamFail(isolate);
    return std::nullopt;
  }
  if (p.iv->empty()) {
    ParamFail(isolate);
    return std::nullopt;
  }
  const size_t tag_bytes = tag_bits / 8;
  // Encrypted data ends with the tag, so anything shorter than one cannot be valid. The check also
  // keeps the subtraction below from wrapping.
  if (!encrypt && input.size() < tag_bytes) {
    OpFail(isolate);
    return std::nullopt;
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  const Bytes& aad = p.additional_data ? *p.additional_data : Bytes();
  // When decrypting, the tag is cut off the end and just the ciphertext is run through the cipher.
  const Bytes body = encrypt ? input : input.substr(0, input.size() - tag_bytes);
  Bytes out(body.size() + 16, '\0');
  int n = 0, m = 0;
  // Set up in two steps because the iv's length must be known before the iv is given: first the
  // cipher, then the length, then key and iv together.
  bool ok = ctx && EVP_CipherInit_ex(ctx.get(), AesCipher(Alg::kAesGcm, key.secret.size()), nullptr,
                                     nullptr, nullptr, encrypt) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(p.iv->size()),
                                nullptr) == 1 &&
            EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, U(key.secret), U(*p.iv), encrypt) == 1;
  // Additional data goes in with no output buffer, which marks it as authenticated and not
  // encrypted, and it has to come before the body.
  if (ok && !aad.empty())
    ok = EVP_CipherUpdate(ctx.get(), nullptr, &n, U(aad), static_cast<int>(aad.size())) == 1;
  if (ok) ok = EVP_CipherUpdate(ctx.get(), U(out), &n, U(body), static_cast<int>(body.size())) == 1;
  // The expected tag must be in place before the final call, since that call makes the comparison.
  if (ok && !encrypt) {
    Bytes tag = input.substr(input.size() - tag_bytes);
    ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_bytes), U(tag)) == 1;
  }
  // When decrypting, this fails if the tag does not match. The plaintext already in `out` is then
  // dropped and the page learns nothing but that the operation failed.
  if (ok) ok = EVP_CipherFinal_ex(ctx.get(), U(out) + n, &m) == 1;
  if (!ok) {
    OpFail(isolate);
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(n + m));
  if (encrypt) {
    Bytes tag(tag_bytes, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_bytes), U(tag)) != 1) {
      OpFail(isolate);
      return std::nullopt;
    }
    // The tag follows the ciphertext, where the decrypting side looks for it: 20 bytes with a
    // 128-bit tag give 36.
    out += tag;
  }
  return out;
}

// The key's hash serves both as the OAEP digest and in its mask function. The context must have
// been initialized for encryption or decryption before this is called.
bool SetOaep(EVP_PKEY_CTX* ctx, const KeyData& key, const Params& p) {
  if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx, MdOf(key.hash)) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, MdOf(key.hash)) != 1)
    return false;
  if (p.label && !p.label->empty()) {
    // OpenSSL takes ownership of the label if the call succeeds, so it gets a heap copy of its
    // own. When the call fails the copy is still ours and is freed here.
    auto* label = static_cast<unsigned char*>(OPENSSL_memdup(p.label->data(), p.label->size()));
    if (!label) return false;
    if (EVP_PKEY_CTX_set0_rsa_oaep_label(ctx, label, static_cast<int>(p.label->size())) != 1) {
      OPENSSL_free(label);
      return false;
    }
  }
  return true;
}

// encrypt/decrypt (and the cipher of wrapKey/unwrapKey) for a key already
// checked to fit.
std::optional<Bytes> Cipher(v8::Isolate* isolate, const KeyData& key, const Params& p,
                            const Bytes& input, bool encrypt) {
  // Applied before the modes are told apart, so none of them has to guard its own casts to int.
  if (input.size() > kMaxCipherInput) {
    OpFail(isolate);
    return std::nullopt;
  }
  switch (p.name) {
    case Alg::kAesCbc: {
      if (p.iv->size() != 16) {
        ParamFail(isolate);
        return std::nullopt;
      }
      std::optional<Bytes> out = RunCipher(AesCipher(Alg::kAesCbc, key.secret.size()), key.secret, *p.iv, input, encrypt);
      // The same general error for each cause, so a page cannot tell wrong padding from another
      // failure.
      if (!out) OpFail(isolate);
      return out;
    }
    case Alg::kAesCtr:
      // No direction is passed: counter mode XORs the same keystream either way.
      return AesCtr(isolate, key, p, input);
    case Alg::kAesGcm:
      return AesGcm(isolate, key, p, input, encrypt);
    case Alg::kAesKw: {
      // Key wrap works on 8-byte units and adds one. Wrapping needs at least 16 bytes, so the
      // wrapped form has at least 24: a 16-byte key wraps to 24 bytes. A JWK text is wrapped this
      // way only if its length happens to be a multiple of 8.
      if (input.size() % 8 != 0 || (encrypt ? input.size() < 16 : input.size() < 24)) {
        OpFail(isolate);
        return std::nullopt;
      }
      std::optional<Bytes> out =
          RunCipher(AesCipher(Alg::kAesKw, key.secret.size()), key.secret, Bytes(), input, encrypt, false);
      if (!out) OpFail(isolate);
      return out;
    }
    case Alg::kRsaOaep: {
      // Encryption needs the public key and decryption the private one. The usages already
      // separate the two; this also holds for wrapKey and unwrapKey.
      if (encrypt != (key.type == KeyType::kPublic)) {
        Fail(isolate, kInvalidAccessErrorName, kCryptoKeyMismatch);
        return std::nullopt;
      }
      PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
      size_t length = 0;
      // The call with a null output asks for the largest size the result can have; the second one
      // does the work.
      bool ok = ctx && (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) == 1 &&
                SetOaep(ctx.get(), key, p) &&
                (encrypt ? EVP_PKEY_encrypt(ctx.get(), nullptr, &length, U(input), input.size())
                         : EVP_PKEY_decrypt(ctx.get(), nullptr, &length, U(input), input.size())) == 1;
      Bytes out(length, '\0');
      ok = ok && (encrypt ? EVP_PKEY_encrypt(ctx.get(), U(out), &length, U(input), input.size())
                          : EVP_PKEY_decrypt(ctx.get(), U(out), &length, U(input), input.size())) == 1;
      if (!ok) {
        OpFail(isolate);
        return std::nullopt;
      }
      // A decrypted message is usually shorter than the modulus, so the buffer shrinks to the
      // length the second call reported.
      out.resize(length);
      return out;
    }
    default:
      OpFail(isolate);
      return std::nullopt;
  }
}

// ---- Signatures -----------------------------------------------------------------------------------

std::optional<Bytes> Hmac(const KeyData& key, const Bytes& data) {
  // Large enough for any digest OpenSSL has; the real size comes back in length.
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t length = 0;
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, EVP_MD_get0_name(MdOf(key.hash)), nullptr, U(key.secret),
                 key.secret.size(), U(data), data.size(), out, sizeof(out), &length))
    return std::nullopt;
  return Bytes(reinterpret_cast<char*>(out), length);
}

bool SetRsaSign(EVP_PKEY_CTX* pctx, const KeyData& key, const Params& p) {
  // PKCS #1 v1.5 is OpenSSL's default padding for RSA, and the other key types have none, so just
  // RSA-PSS needs settings.
  if (key.alg != Alg::kRsaPss) return true;
  return EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, static_cast<int>(*p.salt_length)) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, MdOf(key.hash)) == 1;
}

// ECDSA names its hash with each call, while RSA keys carry theirs from import or generation.
// Ed25519 hashes internally, and OpenSSL requires a null digest for it.
const EVP_MD* SignMd(const KeyData& key, const Params& p) {
  switch (key.alg) {
    case Alg::kEcdsa: return MdOf(p.hash);
    case Alg::kEd25519: return nullptr;
    default: return MdOf(key.hash);
  }
}

std::optional<Bytes> Sign(v8::Isolate* isolate, const KeyData& key, const Params& p, const Bytes& data) {
  if (key.alg == Alg::kHmac) {
    std::optional<Bytes> mac = Hmac(key, data);
    if (!mac) OpFail(isolate);
    return mac;
  }
  if (key.type != KeyType::kPrivate) {
    Fail(isolate, kInvalidAccessErrorName, kCryptoKeyMismatch);
    return std::nullopt;
  }
  // A salt larger than the modulus cannot fit. The test also keeps the later cast to int from
  // going negative, where OpenSSL has special meanings.
  if (key.alg == Alg::kRsaPss &&
      *p.salt_length > static_cast<uint32_t>(EVP_PKEY_get_size(key.pkey.get()))) {
    OpFail(isolate);
    return std::nullopt;
  }
  MdCtx md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  size_t length = 0;
  // The first EVP_DigestSign gives the size to allocate. pctx belongs to md and must not be freed
  // separately.
  bool ok = md && EVP_DigestSignInit(md.get(), &pctx, SignMd(key, p), nullptr, key.pkey.get()) == 1 &&
            SetRsaSign(pctx, key, p) &&
            EVP_DigestSign(md.get(), nullptr, &length, U(data), data.size()) == 1;
  Bytes out(length, '\0');
  ok = ok && EVP_DigestSign(md.get(), U(out), &length, U(data), data.size()) == 1;
  if (!ok) {
    OpFail(isolate);
    return std::nullopt;
  }
  // ECDSA signatures in DER vary in length, so the first call returned an upper bound.
  out.resize(length);
  if (key.alg == Alg::kEcdsa) {
    // DER to the fixed-size r || s the standard uses.
    const unsigned char* q = U(out);
    std::unique_ptr<ECDSA_SIG, SigFree> sig(d2i_ECDSA_SIG(nullptr, &q, static_cast<long>(out.size())));
    if (!sig) {
      OpFail(isolate);
      return std::nullopt;
    }
    // Each number is padded to the curve's size, so a P-256 signature is always 64 bytes, even
    // when r or s starts with zeros.
    return BnBytes(ECDSA_SIG_get0_r(sig.get()), key.curve->bytes) +
           BnBytes(ECDSA_SIG_get0_s(sig.get()), key.curve->bytes);
  }
  return out;
}

// True and false are both ordinary answers. An empty result means that the check could not be
// carried out and an exception is pending.
std::optional<bool> Verify(v8::Isolate* isolate, const KeyData& key, const Params& p,
                           const Bytes& signature, const Bytes& data) {
  if (key.alg == Alg::kHmac) {
    std::optional<Bytes> mac = Hmac(key, data);
    if (!mac) {
      OpFail(isolate);
      return std::nullopt;
    }
    // The sizes are compared first because CRYPTO_memcmp reads the given number of bytes from both
    // sides. It takes the same time wherever the first difference lies.
    return mac->size() == signature.size() && CRYPTO_memcmp(mac->data(), signature.data(), mac->size()) == 0;
  }
  if (key.type != KeyType::kPublic) {
    Fail(isolate, kInvalidAccessErrorName, kCryptoKeyMismatch);
    return std::nullopt;
  }
  // Larger salt lengths would read as OpenSSL's special values.
  if (key.alg == Alg::kRsaPss &&
      *p.salt_length > static_cast<uint32_t>(EVP_PKEY_get_size(key.pkey.get())))
    return false;
  Bytes der = signature;
  if (key.alg == Alg::kEcdsa) {
    const size_t n = key.curve->bytes;
    // A signature of the wrong length is simply not valid and is no error. With P-256 that is
    // anything but 64 bytes.
    if (signature.size() != 2 * n) return false;
    std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(U(signature), static_cast<int>(n), nullptr);
    BIGNUM* s = BN_bin2bn(U(signature) + n, static_cast<int>(n), nullptr);
    // On success the signature object takes over r and s. If anything failed they are still ours
    // and both are freed, which is fine for null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
      BN_free(r);
      BN_free(s);
      OpFail(isolate);
      return std::nullopt;
    }
    unsigned char* encoded = nullptr;
    const int length = i2d_ECDSA_SIG(sig.get(), &encoded);
    if (length < 0) {
      OpFail(isolate);
      return std::nullopt;
    }
    // OpenSSL verifies the DER form, so the fixed-size halves were re-encoded into it.
    der.assign(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
    OPENSSL_free(encoded);
  }
  MdCtx md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (!md || EVP_DigestVerifyInit(md.get(), &pctx, SignMd(key, p), nullptr, key.pkey.get()) != 1 ||
      !SetRsaSign(pctx, key, p)) {
    OpFail(isolate);
    return std::nullopt;
  }
  // Results other than 1, malformed signatures among them, count as a signature that does not
  // match.
  return EVP_DigestVerify(md.get(), U(der), der.size(), U(data), data.size()) == 1;
}

// ---- Key generation ----------------------------------------------------------------------------------

bool RandomBytes(Bytes* out, size_t n) {
  out->assign(n, '\0');
  return n == 0 || RAND_bytes(U(*out), static_cast<int>(n)) == 1;
}

// The modulus sizes a page may ask for. GenerateKey applies them before the value is cast to int
// for OpenSSL.
constexpr uint32_t kMinModulusBits = 256;
constexpr uint32_t kMaxModulusBits = 16384;

// Expects parameters that GenerateKey has already checked. It throws nothing and returns an empty
// handle on failure.
Pkey GeneratePkey(const Params& p) {
  EVP_PKEY* pkey = nullptr;
  switch (p.name) {
    case Alg::kEcdsa: case Alg::kEcdh:
      pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", p.curve->ossl.data());
      break;
    case Alg::kEd25519:
      pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
      break;
    case Alg::kX25519:
      pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
      break;
    default: {
      PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
      // The exponent is read as a big-endian number, so the page's bytes 1, 0, 1 mean 65537.
      Bn e(BN_bin2bn(U(*p.public_exponent), static_cast<int>(p.public_exponent->size()), nullptr));
      if (!ctx || !e || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
          EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(*p.modulus_length)) != 1 ||
          EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
          EVP_PKEY_generate(ctx.get(), &pkey) != 1)
        return Pkey();
    }
  }
  return Pkey(pkey);
}

v8::MaybeLocal<v8::Value> GenerateKey(v8::Local<v8::Context> context, const Params& p,
                                      bool extractable, uint32_t usages) {
  v8::Isolate* isolate = context->GetIsolate();
  const Alg a = p.name;
  const bool secret = a == Alg::kAesCtr || a == Alg::kAesCbc || a == Alg::kAesGcm ||
                      a == Alg::kAesKw || a == Alg::kHmac;
  if (secret) {
    if (!CheckUsages(isolate, usages, a, KeyType::kSecret)) return {};
    auto key = std::make_unique<KeyData>();
    key->alg = a;
    key->extractable = extractable;
    key->usages = usages;
    key->hash = p.hash;
    uint32_t bits;
    if (a == Alg::kHmac) {
      // Without a length an HMAC key is as long as the hash's block: 512 bits for SHA-256, 1024
      // for SHA-512. Zero can come only from the page and is refused.
      bits = p.length.value_or(BlockBitsOf(p.hash));
      if (bits == 0) {
        ParamFail(isolate);
        return {};
      }
    } else {
      bits = *p.length;
      if (bits != 128 && bits != 192 && bits != 256) {
        ParamFail(isolate);
        return {};
      }
    }
    key->length = bits;
    if (!RandomBytes(&key->secret, (bits + 7) / 8)) {
      OpFail(isolate);
      return {};
    }
    if (bits % 8) key->secret.back() &= static_cast<char>(0xFF << (8 - bits % 8));
    if (usages == 0) {
      Fail(isolate, kSyntaxErrorName, kCryptoUsagesEmpty);
      return {};
    }
    return WrapKey(context, std::move(key));
  }
  const uint32_t public_allowed = AllowedUsages(a, KeyType::kPublic);
  const uint32_t private_allowed = AllowedUsages(a, KeyType::kPrivate);
  // The page gives one list for both halves, so at first a usage is good if either half may have
  // it.
  if (usages & ~(public_allowed | private_allowed)) {
    Fail(isolate, kSyntaxErrorName, kCryptoUsageNotAllowed);
    return {};
  }
  // Checked before generation, as GeneratePkey casts these values to int. The exponent may have up
  // to 8 bytes.
  if ((a == Alg::kRsaOaep || a == Alg::kRsaPss || a == Alg::kRsaPkcs1) &&
      (*p.modulus_length < kMinModulusBits || *p.modulus_length > kMaxModulusBits ||
       p.public_exponent->empty() || p.public_exponent->size() > 8)) {
    ParamFail(isolate);
    return {};
  }
  // The private key must end up with at least one usage: an ECDSA pair asked for with just
  // ["verify"] is refused, because the public half alone could use it.
  if ((usages & private_allowed) == 0) {
    Fail(isolate, kSyntaxErrorName, kCryptoUsagesEmpty);
    return {};
  }
  Pkey pkey = GeneratePkey(p);
  if (!pkey) {
    OpFail(isolate);
    return {};
  }
  // Makes one half of the pair. ["sign", "verify"] for ECDSA gives the private key sign and the
  // public key verify.
  auto make = [&](KeyType type, bool extract, uint32_t allowed) {
    auto key = std::make_unique<KeyData>();
    key->alg = a;
    key->type = type;
    key->extractable = extract;
    key->usages = usages & allowed;
    key->hash = p.hash;
    key->curve = p.curve;
    // The reference must be added before the record takes the pointer: the local handle and both
    // records each release one when they are destroyed.
    EVP_PKEY_up_ref(pkey.get());
    key->pkey.reset(pkey.get());
    return WrapKey(context, std::move(key));
  };
  v8::Local<v8::Object> pair = v8::Object::New(isolate);
  // The public key is extractable whatever the page asked for; its request applies to the private
  // key.
  pair->CreateDataProperty(context, StringToSymbol(isolate, "publicKey"),
                           make(KeyType::kPublic, true, public_allowed))
      .Check();
  pair->CreateDataProperty(context, StringToSymbol(isolate, "privateKey"),
                           make(KeyType::kPrivate, extractable, private_allowed))
      .Check();
  return pair;
}

// ---- Key derivation ------------------------------------------------------------------------------------

// deriveBits with `length` bits (nullopt: the algorithm's whole output).
std::optional<Bytes> DeriveBits(v8::Isolate* isolate, const KeyData& key, const Params& p,
                                std::optional<uint32_t> length) {
  switch (p.name) {
    case Alg::kEcdh: case Alg::kX25519: {
      const KeyData* peer = p.public_key;
      // The peer must be a public key of the same algorithm and, for ECDH, on the same curve.
      // Comparing the pointers is enough, as both come from the curve table.
      if (peer->type != KeyType::kPublic || peer->alg != p.name ||
          (p.name == Alg::kEcdh && peer->curve != key.curve)) {
        Fail(isolate, kInvalidAccessErrorName, kCryptoKeyMismatch);
        return std::nullopt;
      }
      PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
      size_t size = 0;
      bool ok = ctx && EVP_PKEY_derive_init(ctx.get()) == 1 &&
                EVP_PKEY_derive_set_peer(ctx.get(), peer->pkey.get()) == 1 &&
                EVP_PKEY_derive(ctx.get(), nullptr, &size) == 1;
      Bytes secret(size, '\0');
      ok = ok && EVP_PKEY_derive(ctx.get(), U(secret), &size) == 1;
      if (!ok) {
        OpFail(isolate);
        return std::nullopt;
      }
      secret.resize(size);
      // An all-zero result is what a peer point of small order produces, whatever the private key,
      // and RFC 7748 has implementations check for it.
      if (p.name == Alg::kX25519 &&
          std::all_of(secret.begin(), secret.end(), [](char c) { return c == 0; })) {
        OpFail(isolate);
        return std::nullopt;
      }
      if (!length) return secret;
      // The agreement gives a fixed number of bits, 256 for P-256, and cannot be stretched. An
      // HMAC key with SHA-256 and no stated length wants 512 and therefore fails here.
      if (*length > secret.size() * 8) {
        OpFail(isolate);
        return std::nullopt;
      }
      secret.resize((*length + 7) / 8);
      // Clears the bits beyond the length. For 10 bits two bytes are kept and the second is masked
      // with 0xC0, so its top two bits remain.
      if (*length % 8) secret.back() &= static_cast<char>(0xFF << (8 - *length % 8));
      return secret;
    }
    case Alg::kHkdf: case Alg::kPbkdf2: {
      // These functions can produce output of almost any size, so they have no whole output to
      // fall back on, and they work in whole bytes.
      if (!length || *length % 8 != 0) {
        OpFail(isolate);
        return std::nullopt;
      }
      const size_t bytes = *length / 8;
      Bytes out(bytes, '\0');
      // Zero bits is a valid request with an empty result, given before the iterations or the salt
      // are looked at.
      if (bytes == 0) return out;
      if (p.name == Alg::kPbkdf2) {
        if (*p.iterations == 0) {
          OpFail(isolate);
          return std::nullopt;
        }
        if (PKCS5_PBKDF2_HMAC(key.secret.data(), static_cast<int>(key.secret.size()), U(*p.salt),
                              static_cast<int>(p.salt->size()), static_cast<int>(std::min<uint32_t>(*p.iterations, INT32_MAX)),
                              MdOf(p.hash), static_cast<int>(bytes), U(out)) != 1) {
          OpFail(isolate);
          return std::nullopt;
        }
        return out;
      }
      // HKDF can give at most 255 blocks of the hash: 8160 bytes with SHA-256.
      if (bytes > 255u * static_cast<size_t>(EVP_MD_get_size(MdOf(p.hash)))) {
        OpFail(isolate);
        return std::nullopt;
      }
      PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
      size_t size = bytes;
      // OpenSSL takes no empty salt or key: an empty salt is the hash's
      // length of zeros (the same by RFC 5869).
      const Bytes salt = p.salt->empty() ? Bytes(EVP_MD_get_size(MdOf(p.hash)), '\0') : *p.salt;
      bool ok = ctx && EVP_PKEY_derive_init(ctx.get()) == 1 &&
                EVP_PKEY_CTX_set_hkdf_md(ctx.get(), MdOf(p.hash)) == 1 &&
                EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), U(salt), static_cast<int>(salt.size())) == 1 &&
                EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), U(key.secret), static_cast<int>(key.secret.size())) == 1 &&
                EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), U(*p.info), static_cast<int>(p.info->size())) == 1 &&
                EVP_PKEY_derive(ctx.get(), U(out), &size) == 1;
      if (!ok) {
        OpFail(isolate);
        return std::nullopt;
      }
      return out;
    }
    default:
      OpFail(isolate);
      return std::nullopt;
  }
}

// The length in bits a key of the (get-key-length normalized) algorithm
// is derived with; nullopt for none (HKDF, PBKDF2). False-y with an
// exception pending when the parameters are bad.
bool KeyLength(v8::Isolate* isolate, const Params& p, std::optional<uint32_t>* out) {
  switch (p.name) {
    case Alg::kHmac:
      *out = p.length.value_or(BlockBitsOf(p.hash));
      // A zero length is refused here, before any derivation is attempted.
      if (**out == 0) return TypeFail(isolate, kCryptoBadNumber, "length");
      return true;
    case Alg::kHkdf: case Alg::kPbkdf2:
      *out = std::nullopt;
      return true;
    default:
      // Tested before deriving, so a bad AES length is reported for what it is and not as unusable
      // key data afterwards.
      if (*p.length != 128 && *p.length != 192 && *p.length != 256) return ParamFail(isolate);
      *out = *p.length;
      return true;
  }
}

// ---- The methods -----------------------------------------------------------------------------------------

using Body = bool (*)(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                      v8::Local<v8::Value>* result);

// Compares the number of arguments passed; an explicit undefined counts as passed and is judged by
// the code that reads it.
bool Need(const v8::FunctionCallbackInfo<v8::Value>& info, int count) {
  if (info.Length() >= count) return true;
  return TypeFail(info.GetIsolate(), kCryptoNotEnoughArguments);
}

// The pointer stays valid during the call because the argument holds the key object; nothing may
// keep it longer.
KeyData* KeyArg(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string_view what) {
  KeyData* key = KeyOf(isolate, value);
  if (!key) TypeFail(isolate, kCryptoNotKey, what);
  return key;
}

bool DigestBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  Params p;
  if (!Need(info, 2) || !Normalize(context, info[0], Op::kDigest, &p)) return false;
  std::optional<Bytes> data = ToBytes(isolate, info[1], "data");
  if (!data) return false;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The hash is one-shot and takes empty input too, which gives the digest of the empty message.
  if (EVP_Digest(data->data(), data->size(), out, &length, MdOf(p.name), nullptr) != 1) return OpFail(isolate);
  *result = NewBuffer(isolate, Bytes(reinterpret_cast<char*>(out), length));
  return true;
}

// Arguments are converted in the order of the parameters, since conversion can run page code. The
// key's algorithm and usage are judged once all of that is over.
bool CipherBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                v8::Local<v8::Value>* result, bool encrypt) {
  v8::Isolate* isolate = info.GetIsolate();
  Params p;
  if (!Need(info, 3) || !Normalize(context, info[0], encrypt ? Op::kEncrypt : Op::kDecrypt, &p))
    return false;
  KeyData* key = KeyArg(isolate, info[1], "key");
  if (!key) return false;
  std::optional<Bytes> data = ToBytes(isolate, info[2], "data");
  // The data is tested first: if it could not be read its exception is already pending, and a
  // second one must not be thrown over it.
  if (!data || !CheckKeyFor(isolate, key, p.name, encrypt ? kEncrypt : kDecrypt)) return false;
  std::optional<Bytes> out = Cipher(isolate, *key, p, *data, encrypt);
  if (!out) return false;
  *result = NewBuffer(isolate, *out);
  return true;
}
bool EncryptBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                 v8::Local<v8::Value>* result) {
  return CipherBody(info, context, result, true);
}
bool DecryptBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                 v8::Local<v8::Value>* result) {
  return CipherBody(info, context, result, false);
}

bool SignBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
              v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  Params p;
  if (!Need(info, 3) || !Normalize(context, info[0], Op::kSign, &p)) return false;
  KeyData* key = KeyArg(isolate, info[1], "key");
  if (!key) return false;
  std::optional<Bytes> data = ToBytes(isolate, info[2], "data");
  if (!data || !CheckKeyFor(isolate, key, p.name, kSign)) return false;
  std::optional<Bytes> out = Sign(isolate, *key, p, *data);
  if (!out) return false;
  *result = NewBuffer(isolate, *out);
  return true;
}

bool VerifyBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  Params p;
  if (!Need(info, 4) || !Normalize(context, info[0], Op::kVerify, &p)) return false;
  KeyData* key = KeyArg(isolate, info[1], "key");
  if (!key) return false;
  std::optional<Bytes> signature = ToBytes(isolate, info[2], "signature");
  if (!signature) return false;
  std::optional<Bytes> data = ToBytes(isolate, info[3], "data");
  if (!data || !CheckKeyFor(isolate, key, p.name, kVerify)) return false;
  std::optional<bool> ok = Verify(isolate, *key, p, *signature, *data);
  // A signature that does not match fulfils the promise with false. A rejection means that no
  // answer was reached.
  if (!ok) return false;
  *result = v8::Boolean::New(isolate, *ok);
  return true;
}

bool GenerateKeyBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                     v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  Params p;
  if (!Need(info, 3) || !Normalize(context, info[0], Op::kGenerateKey, &p)) return false;
  const bool extractable = info[1]->BooleanValue(isolate);
  std::optional<uint32_t> usages = ReadUsages(context, info[2]);
  if (!usages) return false;
  // Gives a single key object for AES and HMAC and a plain object with publicKey and privateKey
  // for the others.
  return GenerateKey(context, p, extractable, *usages).ToLocal(result);
}

// importKey's key data for `format`.
bool ReadKeyInput(v8::Local<v8::Context> context, Format format, v8::Local<v8::Value> value,
                  KeyInput* in) {
  // The format must be known first: the same argument is a dictionary for a JWK and bytes
  // otherwise.
  if (format == Format::kJwk) return ReadJwk(context, value, &in->jwk);
  std::optional<Bytes> bytes = ToBytes(context->GetIsolate(), value, "keyData");
  if (!bytes) return false;
  in->bytes = std::move(*bytes);
  return true;
}

bool ImportKeyBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                   v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!Need(info, 5)) return false;
  std::optional<Format> format = ReadFormat(context, info[0]);
  if (!format) return false;
  KeyInput in;
  if (!ReadKeyInput(context, *format, info[1], &in)) return false;
  Params p;
  if (!Normalize(context, info[2], Op::kImportKey, &p)) return false;
  const bool extractable = info[3]->BooleanValue(isolate);
  std::optional<uint32_t> usages = ReadUsages(context, info[4]);
  if (!usages) return false;
  v8::Local<v8::Object> key;
  if (!ImportKey(context, *format, in, p, extractable, *usages).ToLocal(&key)) return false;
  *result = key;
  return true;
}

// exportKey's result: an ArrayBuffer, or a JWK object (`json`: its text).
bool Export(v8::Local<v8::Context> context, Format format, const KeyData& key, v8::Local<v8::Value>* result,
            Bytes* json) {
  v8::Isolate* isolate = context->GetIsolate();
  // Guards exportKey and wrapKey alike. It comes first, so a key that may not leave is refused
  // whatever the format.
  if (!key.extractable) return Fail(isolate, kInvalidAccessErrorName, kCryptoNotExtractable);
  if (format == Format::kJwk) {
    JwkOut jwk;
    if (!ExportJwk(isolate, key, &jwk)) return false;
    // wrapKey passes `json` to get text it can encrypt, and a null result, so `result` may be
    // written only when `json` is null.
    if (json)
      *json = JwkJson(key, jwk);
    else
      *result = JwkObject(context, key, jwk);
    return true;
  }
  std::optional<Bytes> bytes = ExportBytes(isolate, key, format);
  if (!bytes) return false;
  if (json)
    *json = std::move(*bytes);
  else
    *result = NewBuffer(isolate, *bytes);
  return true;
}

bool ExportKeyBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                   v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!Need(info, 2)) return false;
  std::optional<Format> format = ReadFormat(context, info[0]);
  if (!format) return false;
  KeyData* key = KeyArg(isolate, info[1], "key");
  if (!key) return false;
  // No usage is needed for an export; the extractable flag alone decides.
  return Export(context, *format, *key, result, nullptr);
}

bool DeriveBitsBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                    v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  Params p;
  if (!Need(info, 2) || !Normalize(context, info[0], Op::kDeriveBits, &p)) return false;
  KeyData* key = KeyArg(isolate, info[1], "baseKey");
  if (!key) return false;
  std::optional<uint32_t> length;
  // Undefined and null both ask for the whole output, which the key agreements can give and HKDF
  // and PBKDF2 refuse.
  if (info.Length() >= 3 && !info[2]->IsNullOrUndefined()) {
    std::optional<uint64_t> n = ToEnforced(context, info[2], kUnsignedLong, "length");
    if (!n) return false;
    length = static_cast<uint32_t>(*n);
  }
  if (!CheckKeyFor(isolate, key, p.name, kDeriveBits)) return false;
  std::optional<Bytes> bits = DeriveBits(isolate, *key, p, length);
  if (!bits) return false;
  *result = NewBuffer(isolate, *bits);
  return true;
}

bool DeriveKeyBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                   v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  Params p, derived, length_params;
  if (!Need(info, 5) || !Normalize(context, info[0], Op::kDeriveBits, &p)) return false;
  KeyData* key = KeyArg(isolate, info[1], "baseKey");
  if (!key) return false;
  // The target algorithm is normalized twice, once for importing the result and once for its
  // length, because the two read different members. Getters on the object therefore run twice.
  if (!Normalize(context, info[2], Op::kImportKey, &derived) ||
      !Normalize(context, info[2], Op::kGetKeyLength, &length_params))
    return false;
  const bool extractable = info[3]->BooleanValue(isolate);
  std::optional<uint32_t> usages = ReadUsages(context, info[4]);
  if (!usages || !CheckKeyFor(isolate, key, p.name, kDeriveKey)) return false;
  std::optional<uint32_t> length;
  // The length comes from the target, not from the page: AES-GCM with length 256 asks for 256
  // bits. For a target of HKDF or PBKDF2 it stays unset, which means the whole shared secret of a
  // key agreement.
  if (!KeyLength(isolate, length_params, &length)) return false;
  std::optional<Bytes> secret = DeriveBits(isolate, *key, p, length);
  if (!secret) return false;
  KeyInput in;
  in.bytes = std::move(*secret);
  v8::Local<v8::Object> out;
  // The derived bytes go through the ordinary raw import, so usages, key size and the extractable
  // flag meet the same rules as in importKey.
  const bool ok = ImportKey(context, Format::kRaw, in, derived, extractable, *usages).ToLocal(&out);
  // Import copied the bytes into the key's record, so this working copy is wiped whether it
  // succeeded or not.
  OPENSSL_cleanse(in.bytes.data(), in.bytes.size());
  if (!ok) return false;
  *result = out;
  return true;
}

bool WrapKeyBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                 v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!Need(info, 4)) return false;
  std::optional<Format> format = ReadFormat(context, info[0]);
  if (!format) return false;
  KeyData* key = KeyArg(isolate, info[1], "key");
  if (!key) return false;
  KeyData* wrapping = KeyArg(isolate, info[2], "wrappingKey");
  if (!wrapping) return false;
  Params p;
  // The wrapping key needs the wrapKey usage; encrypt alone is not enough. The key being wrapped
  // needs no usage but has to be extractable.
  if (!Normalize(context, info[3], Op::kWrapKey, &p) || !CheckKeyFor(isolate, wrapping, p.name, kWrapKey))
    return false;
  Bytes bytes;
  if (!Export(context, *format, *key, nullptr, &bytes)) return false;
  // The exported bytes are a live key in the clear, so they are wiped right after the cipher has
  // run and before its result is looked at.
  std::optional<Bytes> out = Cipher(isolate, *wrapping, p, bytes, true);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!out) return false;
  *result = NewBuffer(isolate, *out);
  return true;
}

bool UnwrapKeyBody(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Context> context,
                   v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!Need(info, 7)) return false;
  std::optional<Format> format = ReadFormat(context, info[0]);
  if (!format) return false;
  std::optional<Bytes> wrapped = ToBytes(isolate, info[1], "wrappedKey");
  if (!wrapped) return false;
  KeyData* unwrapping = KeyArg(isolate, info[2], "unwrappingKey");
  if (!unwrapping) return false;
  Params p, imported;
  // Two algorithms take part: `p` undoes the wrapping and `imported` says what the key inside is.
  if (!Normalize(context, info[3], Op::kUnwrapKey, &p) ||
      !Normalize(context, info[4], Op::kImportKey, &imported))
    return false;
  const bool extractable = info[5]->BooleanValue(isolate);
  std::optional<uint32_t> usages = ReadUsages(context, info[6]);
  if (!usages || !CheckKeyFor(isolate, unwrapping, p.name, kUnwrapKey)) return false;
  // With AES-GCM or AES-KW a changed or wrongly keyed input already fails here. The other ciphers
  // may give wrong bytes, which the import then has to recognize.
  std::optional<Bytes> bytes = Cipher(isolate, *unwrapping, p, *wrapped, false);
  if (!bytes) return false;
  KeyInput in;
  if (*format == Format::kJwk) {
    v8::Local<v8::String> text;
    v8::Local<v8::Value> parsed;
    if (!v8::String::NewFromUtf8(isolate, bytes->data(), v8::NewStringType::kNormal,
                                 static_cast<int>(bytes->size()))
             .ToLocal(&text))
      return DataFail(isolate);
    bool parsed_ok;
    {
      // The parser's SyntaxError would describe decrypted text, so it is caught and a plain
      // DataError thrown in its place. The scope ends before that throw; otherwise this TryCatch
      // would swallow it.
      v8::TryCatch try_catch(isolate);
      parsed_ok = v8::JSON::Parse(context, text).ToLocal(&parsed);
      // Termination is not an ordinary exception and must travel on, or the script would go on
      // running.
      if (!parsed_ok && try_catch.HasTerminated()) {
        try_catch.ReThrow();
        return false;
      }
    }
    OPENSSL_cleanse(bytes->data(), bytes->size());
    if (!parsed_ok) return DataFail(isolate);
    if (!ReadJwk(context, parsed, &in.jwk)) return false;
  } else {
    in.bytes = std::move(*bytes);
  }
  v8::Local<v8::Object> key;
  const bool ok = ImportKey(context, *format, in, imported, extractable, *usages).ToLocal(&key);
  OPENSSL_cleanse(in.bytes.data(), in.bytes.size());
  if (!ok) return false;
  *result = key;
  return true;
}

// Runs `body` and settles the returned promise with its result, or with
// what it threw: no argument a page passes makes a method throw.
template <Body body>
void Method(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> resolver;
  // Without a resolver there is no promise to settle, so the exception V8 left pending goes to the
  // caller.
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) return;
  // Set before the body runs, so each path below returns the promise. It is already settled when
  // the page receives it, because the work is done inside this call.
  info.GetReturnValue().Set(resolver->GetPromise());
  v8::Local<v8::Value> result;
  v8::Local<v8::Value> error;
  {
    v8::TryCatch try_catch(isolate);
    if (body(info, context, &result)) {
      if (resolver->Resolve(context, result).IsNothing() && try_catch.HasTerminated()) try_catch.ReThrow();
      return;
    }
    // After termination no script may run and the promise is left as it is; the rethrow passes the
    // termination on.
    if (try_catch.HasTerminated() || !try_catch.CanContinue()) {
      try_catch.ReThrow();
      return;
    }
    if (try_catch.HasCaught()) {
      error = try_catch.Exception();
    } else {
      // A body that returned false without throwing still has to reject, so the general error is
      // thrown into this TryCatch and picked up as the reason.
      OpFail(isolate);
      error = try_catch.Exception();
    }
    // Clears the caught exception, so the rejection below starts with none pending.
    try_catch.Reset();
  }
  if (error.IsEmpty()) error = v8::Undefined(isolate);
  resolver->Reject(context, error).Check();
}

struct MethodEntry {
  std::string_view name;
  v8::FunctionCallback callback;
  int length;
};
// The number is the `length` property script sees on each function. deriveBits says 3 although its
// body accepts 2 arguments, because the length may be left out.
const MethodEntry kMethods[] = {
    {"encrypt", &Method<&EncryptBody>, 3},     {"decrypt", &Method<&DecryptBody>, 3},
    {"sign", &Method<&SignBody>, 3},           {"verify", &Method<&VerifyBody>, 4},
    {"digest", &Method<&DigestBody>, 2},       {"generateKey", &Method<&GenerateKeyBody>, 3},
    {"deriveKey", &Method<&DeriveKeyBody>, 5}, {"deriveBits", &Method<&DeriveBitsBody>, 3},
    {"importKey", &Method<&ImportKeyBody>, 5}, {"exportKey", &Method<&ExportKeyBody>, 2},
    {"wrapKey", &Method<&WrapKeyBody>, 4},     {"unwrapKey", &Method<&UnwrapKeyBody>, 7},
};

// The SubtleCrypto interface, made on first use in an isolate. Its methods are cached one by one
// under "crypto:" and their name, which keeps them apart from other entries of the shared map.
v8::Local<v8::FunctionTemplate> SubtleTemplate(v8::Isolate* isolate) {
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  const std::string name = "crypto:SubtleCrypto";
  auto it = cache.functions.find(name);
  if (it != cache.functions.end()) return it->second.Get(isolate);
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(isolate, &IllegalConstructor);
  templ->SetClassName(StringToSymbol(isolate, kSubtleCryptoInterface));
  v8::Local<v8::ObjectTemplate> proto = templ->PrototypeTemplate();
  for (const MethodEntry& m : kMethods) {
    proto->Set(StringToSymbol(isolate, m.name),
               CachedTemplate(isolate, "crypto:" + std::string(m.name), m.callback, m.length),
               v8::DontEnum);
  }
  proto->Set(v8::Symbol::GetToStringTag(isolate), StringToSymbol(isolate, kSubtleCryptoInterface),
             static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum));
  cache.functions[name].Set(isolate, templ);
  return templ;
}

}  // namespace

namespace {

// Marks on a global whether its context is secure. It is private, so page script can neither read
// nor change it.
v8::Local<v8::Private> SecureSlot(v8::Isolate* isolate) {
  return v8::Private::ForApi(isolate, StringToSymbol(isolate, "crypto.secureContext"));
}

// The first byte of a serialized key. The reader refuses any other value, so a change to the
// layout or to the enums stored in it calls for a new number.
constexpr uint8_t kKeyCloneVersion = 1;
// Means that the key has no curve. It must stay larger than any index of kCurves.
constexpr uint8_t kNoCurve = 0xFF;

}  // namespace

bool IsCryptoKey(v8::Isolate* isolate, v8::Local<v8::Object> object) {
  return KeyOf(isolate, object) != nullptr;
}

bool WriteCryptoKey(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string* out) {
  const KeyData* key = KeyOf(isolate, object);
  if (!key) return false;
  // The byte format each type can be exported in, and the one ReadCryptoKey picks again from the
  // type byte.
  const Format format = key->type == KeyType::kSecret   ? Format::kRaw
                        : key->type == KeyType::kPublic ? Format::kSpki
                                                        : Format::kPkcs8;
  std::optional<Bytes> material;
  {
    v8::TryCatch try_catch(isolate);
    // Calls ExportBytes and not Export, so a key that is not extractable can be cloned too. Its
    // flag travels along, and the copy is just as closed to script.
    material = ExportBytes(isolate, *key, format);
    if (try_catch.HasTerminated()) {
      try_catch.ReThrow();
      return false;
    }
  }
  if (!material) return false;
  uint8_t curve = kNoCurve;
  // Stores the curve as its table index, since a pointer would mean nothing to another process.
  for (size_t i = 0; i < std::size(kCurves); ++i)
    if (key->curve == &kCurves[i]) curve = static_cast<uint8_t>(i);
  out->clear();
  out->push_back(static_cast<char>(kKeyCloneVersion));
  out->push_back(static_cast<char>(key->type));
  out->push_back(static_cast<char>(key->extractable));
  // Usages reach up to bit 128, so one byte holds them all.
  out->push_back(static_cast<char>(key->usages));
  out->push_back(static_cast<char>(key->alg));
  out->push_back(static_cast<char>(key->hash));
  out->push_back(static_cast<char>(curve));
  // The length in bits, low byte first: 256 is written as 0, 1, 0, 0. This completes the 11-byte
  // header; the material follows to the end.
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>((key->length >> shift) & 0xFF));
  *out += *material;
  OPENSSL_cleanse(material->data(), material->size());
  return true;
}

v8::MaybeLocal<v8::Object> ReadCryptoKey(v8::Local<v8::Context> context, std::string_view bytes) {
  v8::Isolate* isolate = context->GetIsolate();
  // Keys exist only where their interface does.
  v8::Local<v8::Value> secure;
  // The mark is read from the receiving context's global, so a key sent to a context that is not
  // secure, or was never set up, comes back empty.
  if (!context->Global()->GetPrivate(context, SecureSlot(isolate)).ToLocal(&secure) || !secure->IsTrue())
    return {};
  // Seven single bytes and the four of the length.
  constexpr size_t kHeader = 11;
  if (bytes.size() < kHeader || static_cast<uint8_t>(bytes[0]) != kKeyCloneVersion) return {};
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t type = byte(1), extractable = byte(2), usages = byte(3), alg = byte(4), hash = byte(5),
                curve = byte(6);
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(byte(7 + i)) << (8 * i);
  // Each byte is bounded before it is cast to its enum or used as an index, as the bytes may come
  // from another process.
  if (type > static_cast<uint8_t>(KeyType::kPrivate) || extractable > 1 ||
      alg > static_cast<uint8_t>(Alg::kHkdf) || hash > static_cast<uint8_t>(Alg::kHkdf) ||
      (curve != kNoCurve && curve >= std::size(kCurves)))
    return {};
  Params params;
  params.name = static_cast<Alg>(alg);
  // Turns away kNone and the bare hashes, which are in range as numbers but cannot be keys.
  if (!Supports(Op::kImportKey, params.name)) return {};
  params.hash = static_cast<Alg>(hash);
  const bool ec = params.name == Alg::kEcdsa || params.name == Alg::kEcdh;
  const bool hashed = params.name == Alg::kHmac || params.name == Alg::kRsaOaep ||
                      params.name == Alg::kRsaPss || params.name == Alg::kRsaPkcs1;
  // A curve must be present exactly for the elliptic-curve algorithms, and HMAC and RSA need a
  // real hash. Import relies on both and does not test for them again.
  if (ec != (curve != kNoCurve) || (hashed && !MdOf(params.hash))) return {};
  if (ec) params.curve = &kCurves[curve];
  // An HMAC key's length may be a few bits less than its bytes, so it has to be passed on. AES
  // finds its length from the material.
  if (params.name == Alg::kHmac) params.length = length;
  const KeyType key_type = static_cast<KeyType>(type);
  const Format format = key_type == KeyType::kSecret   ? Format::kRaw
                        : key_type == KeyType::kPublic ? Format::kSpki
                                                       : Format::kPkcs8;
  const bool secret_alg = params.name == Alg::kAesCtr || params.name == Alg::kAesCbc ||
                          params.name == Alg::kAesGcm || params.name == Alg::kAesKw ||
                          params.name == Alg::kHmac || params.name == Alg::kPbkdf2 ||
                          params.name == Alg::kHkdf;
  // A secret type goes with a symmetric or derivation algorithm and the other types with
  // asymmetric ones. Without this a mixed header would send the material to the wrong importer.
  if ((key_type == KeyType::kSecret) != secret_alg) return {};
  KeyInput in;
  in.bytes.assign(bytes.substr(kHeader));
  v8::TryCatch try_catch(isolate);
  // The full import runs again, so usages, sizes and curve points are checked as for a key from
  // the page.
  v8::MaybeLocal<v8::Object> key = ImportKey(context, format, in, params, extractable == 1, usages);
  OPENSSL_cleanse(in.bytes.data(), in.bytes.size());
  // Other exceptions end with this scope, so bad bytes give an empty result and no error.
  // Termination alone is passed on.
  if (try_catch.HasTerminated()) try_catch.ReThrow();
  return key;
}

void InstallSecureContextGlobals(v8::Local<v8::Context> context, bool secure) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> global = context->Global();
  global
      ->DefineOwnProperty(context, StringToSymbol(isolate, kSecureContextGlobal),
                          v8::Boolean::New(isolate, secure),
                          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum))
      .Check();
  // Written for insecure contexts too, with false. It is separate from the visible property, so
  // native code does not depend on what script can see.
  global->SetPrivate(context, SecureSlot(isolate), v8::Boolean::New(isolate, secure)).Check();
  // An insecure context gets neither interface nor the subtle property, just the flag that says
  // so.
  if (!secure) return;
  v8::Local<v8::FunctionTemplate> subtle_templ = SubtleTemplate(isolate);
  v8::Local<v8::Function> subtle_ctor = subtle_templ->GetFunction(context).ToLocalChecked();
  v8::Local<v8::Function> key_ctor = KeyTemplate(isolate)->GetFunction(context).ToLocalChecked();
  global->DefineOwnProperty(context, StringToSymbol(isolate, kSubtleCryptoInterface), subtle_ctor, v8::DontEnum)
      .Check();
  global->DefineOwnProperty(context, StringToSymbol(isolate, kCryptoKeyInterface), key_ctor, v8::DontEnum)
      .Check();
  // Made from the instance template because the constructor throws. Each context gets its own
  // single instance.
  v8::Local<v8::Object> subtle = subtle_templ->InstanceTemplate()->NewInstance(context).ToLocalChecked();
  v8::Local<v8::Value> crypto;
  // The crypto object has to be on the global already. If it is missing or not an object, the
  // interfaces are still defined but crypto.subtle is left out.
  if (global->Get(context, StringToSymbol(isolate, "crypto")).ToLocal(&crypto) && crypto->IsObject()) {
    crypto.As<v8::Object>()
        ->DefineOwnProperty(context, StringToSymbol(isolate, kSubtleProperty), subtle,
                            static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum))
        .Check();
  }
}

}  // namespace platform::content
