/*
 * Checks an executable's Authenticode signature with WinVerifyTrust and extracts the signer
 * certificate's display name and SHA-1 thumbprint from the embedded PKCS #7 message. Small RAII
 * wrappers close the store, message, certificate, crypto provider and hash on every return path.
 * Failures come back as a CodeSignatureError with a kind and optional detail text.
 */
#include "corvane/platform/code_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "../common/upper_hex.h"
#include "corvane/platform/system_error.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

struct StoreCloser {
  void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};
struct MessageCloser {
  void operator()(HCRYPTMSG message) const { ::CryptMsgClose(message); }
};
struct CertificateFreer {
  void operator()(PCCERT_CONTEXT certificate) const { ::CertFreeCertificateContext(certificate); }
};
using Store = std::unique_ptr<void, StoreCloser>;
using Message = std::unique_ptr<void, MessageCloser>;
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

// Ephemeral verify-only CryptoAPI context; test it with operator bool before get, since a failed
// acquire leaves the handle at 0 and nothing to release.
class Provider {
public:
  Provider() { acquired_ = ::CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  ~Provider() {
    if (acquired_) ::CryptReleaseContext(provider_, 0);
  }
  explicit operator bool() const { return acquired_; }
  HCRYPTPROV get() const { return provider_; }

private:
  HCRYPTPROV provider_ = 0;
  bool acquired_ = false;
};

// Hash object on a Provider that must outlive it; it is destroyed only if creation succeeded.
class Hash {
public:
  Hash(const Provider& provider, ALG_ID algorithm) { created_ = ::CryptCreateHash(provider.get(), algorithm, 0, 0, &hash_); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() {
    if (created_) ::CryptDestroyHash(hash_);
  }
  explicit operator bool() const { return created_; }
  HCRYPTHASH get() const { return hash_; }

private:
  HCRYPTHASH hash_ = 0;
  bool created_ = false;
};

CodeSignatureError error(CodeSignatureError::Kind kind, std::string detail = {}) {
  return CodeSignatureError{kind, std::move(detail)};
}

CodeSignatureError signer_certificate_not_found() {
  return error(CodeSignatureError::Kind::certificate_not_extracted, std::string(kSignerCertificateNotFound));
}

std::string subject_name(PCCERT_CONTEXT certificate) {
  wchar_t name[256];
  // The returned count includes the terminating null, hence length - 1; a count of zero gives
  // "Unknown".
  const DWORD length = ::CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
  if (length == 0) return "Unknown";
  return to_utf8(std::wstring_view(name, length - 1));
}

// CryptoAPI SHA-1 over the encoded certificate; "ERROR" when any step fails.
std::string sha1_thumbprint(PCCERT_CONTEXT certificate) {
  const Provider provider;
  if (!provider) return "ERROR";
  const Hash hash(provider, CALG_SHA1);
  if (!hash || !::CryptHashData(hash.get(), certificate->pbCertEncoded, certificate->cbCertEncoded, 0)) return "ERROR";
  // SHA-1 yields 20 bytes; length is updated to the bytes actually written, and only those are
  // hex-encoded.
  BYTE digest[20];
  DWORD length = sizeof digest;
  if (!::CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &length, 0)) return "ERROR";
  return upper_hex(std::span(digest, length));
}

}  // namespace

std::expected<void, CodeSignatureError> verify_code_signature(const std::string& executable_path) {
  const std::wstring path = to_wide(executable_path);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof trust;
  trust.dwUIChoice = WTD_UI_NONE;
  // No UI is shown and revocation is not checked.
  trust.fdwRevocationChecks = WTD_REVOKE_NONE;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &file;
  trust.dwStateAction = WTD_STATEACTION_VERIFY;
  trust.dwProvFlags = 0;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // The status is kept before the close call, so that call's result cannot replace it.
  const LONG status = ::WinVerifyTrust(nullptr, &action, &trust);
  // The verification keeps state until it is closed.
  trust.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(nullptr, &action, &trust);
  // A nonzero status is printed as the eight hex digits of its 32-bit pattern; for example,
  // -2147483647 prints as 0x80000001.
  if (status != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "WinVerifyTrust returned 0x%08lX", static_cast<unsigned long>(status));
    return std::unexpected(error(CodeSignatureError::Kind::invalid, text));
  }
  return {};
}

std::expected<SignerCertificate, CodeSignatureError> read_signer_certificate(const std::string& executable_path) {
  const std::wstring path = to_wide(executable_path);
  HCERTSTORE raw_store = nullptr;
  HCRYPTMSG raw_message = nullptr;
  // Only an embedded binary PKCS #7 signature is accepted; any failure, including an unsigned
  // file, is reported as not_signed.
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &raw_store, &raw_message,
                          nullptr))
    return std::unexpected(error(CodeSignatureError::Kind::not_signed));
  const Store store(raw_store);
  Message message(raw_message);

  DWORD size = 0;
  // The first call asks for the size of the signer's CERT_INFO; the second fills the buffer.
  if (!::CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size))
    return std::unexpected(error(CodeSignatureError::Kind::certificate_not_extracted, system_error_text(::GetLastError())));
  std::vector<BYTE> signer_info(size);
  if (!::CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, signer_info.data(), &size))
    return std::unexpected(error(CodeSignatureError::Kind::certificate_not_extracted, system_error_text(::GetLastError())));
  // Only the signer info is needed from here, so the message is released early; the store stays
  // open because the certificate is looked up in it.
  message.reset();

  // CERT_FIND_SUBJECT_CERT matches the issuer and serial number held in signer_info. Certificate
  // is declared after store, so it is freed before the store closes.
  const Certificate certificate(::CertFindCertificateInStore(store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                             CERT_FIND_SUBJECT_CERT, signer_info.data(), nullptr));
  if (!certificate)
    return std::unexpected(signer_certificate_not_found());
  return SignerCertificate{subject_name(certificate.get()), sha1_thumbprint(certificate.get())};
}

}  // namespace corvane::platform
