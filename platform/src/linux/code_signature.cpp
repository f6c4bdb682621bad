/*
 * Checks an executable against a detached CMS signature stored in DER form next to it as
 * "<executable>.sig", using OpenSSL. read_signature loads and parses that file for both public
 * functions. verify_code_signature checks the signature over the executable's bytes without
 * checking the signer's chain. read_signer_certificate reports the first signer's subject and
 * SHA-1 thumbprint for pinning. OpenSSL objects are held in unique_ptr aliases whose deleter calls
 * the matching free function.
 */
#include "corvane/platform/code_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <span>

#include "../common/upper_hex.h"

namespace corvane::platform {
namespace {

// Frees the stack together with each certificate in it, matching the extra references
// CMS_get1_certs hands out.
void free_certificates(STACK_OF(X509)* certificates) { sk_X509_pop_free(certificates, X509_free); }
void free_text(unsigned char* text) { OPENSSL_free(text); }

template <auto Free>
struct OpenSslDeleter {
  template <typename T>
  void operator()(T* object) const { Free(object); }
};
using Bio = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, OpenSslDeleter<CMS_ContentInfo_free>>;
using Certificates = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<free_certificates>>;
using Utf8Text = std::unique_ptr<unsigned char, OpenSslDeleter<free_text>>;

std::string signature_path(const std::string& executable_path) { return executable_path + ".sig"; }

// Takes the oldest queued OpenSSL error and clears the rest, so an error left over from an earlier
// call does not leak into the next message.
std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

CodeSignatureError error(CodeSignatureError::Kind kind, std::string detail = {}) {
  return CodeSignatureError{kind, std::move(detail)};
}

CodeSignatureError signer_certificate_not_found() {
  return error(CodeSignatureError::Kind::certificate_not_extracted, std::string(kSignerCertificateNotFound));
}

std::expected<Cms, CodeSignatureError> read_signature(const std::string& executable_path) {
  const std::string path = signature_path(executable_path);
  std::error_code ignored;
  // A missing signature file means "not signed"; a file that cannot be opened or parsed means
  // "invalid".
  if (!std::filesystem::is_regular_file(path, ignored)) return std::unexpected(error(CodeSignatureError::Kind::not_signed));
  const Bio file(BIO_new_file(path.c_str(), "rb"));
  if (!file) return std::unexpected(error(CodeSignatureError::Kind::invalid, openssl_error_text()));
  Cms cms(d2i_CMS_bio(file.get(), nullptr));
  if (!cms) return std::unexpected(error(CodeSignatureError::Kind::invalid, openssl_error_text()));
  return cms;
}

std::string subject_name(X509* certificate) {
  X509_NAME* name = X509_get_subject_name(certificate);
  // The common name is preferred, then the organization. If neither can be converted to UTF-8, the
  // result is "Unknown".
  for (const int field : {NID_commonName, NID_organizationName}) {
    const int index = X509_NAME_get_index_by_NID(name, field, -1);
    if (index < 0) continue;
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    // ASN1_STRING_to_UTF8 allocates the text; taking ownership here frees it whether or not the
    // conversion succeeded.
    const Utf8Text owned(text);
    if (length >= 0) return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
  }
  return "Unknown";
}

std::string sha1_thumbprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The thumbprint is the SHA-1 digest of the whole encoded certificate, 20 bytes written as 40
  // upper-case hex digits. The literal "ERROR" stands in when hashing fails.
  if (X509_digest(certificate, EVP_sha1(), digest, &length) != 1) return "ERROR";
  return upper_hex(std::span(digest, length));
}

}  // namespace

std::expected<void, CodeSignatureError> verify_code_signature(const std::string& executable_path) {
  auto cms = read_signature(executable_path);
  if (!cms) return std::unexpected(cms.error());
  // The executable itself is the signed content, passed to CMS_verify as the detached data whose
  // digest must match the signature.
  const Bio content(BIO_new_file(executable_path.c_str(), "rb"));
  if (!content) return std::unexpected(error(CodeSignatureError::Kind::invalid, openssl_error_text()));
  // There is no system store for code-signing roots; the caller pins the signer by thumbprint instead.
  if (CMS_verify(cms->get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
    return std::unexpected(error(CodeSignatureError::Kind::invalid, "CMS_verify failed: " + openssl_error_text()));
  return {};
}

std::expected<SignerCertificate, CodeSignatureError> read_signer_certificate(const std::string& executable_path) {
  auto cms = read_signature(executable_path);
  if (!cms) return std::unexpected(cms.error());
  // The signer list is borrowed from the CMS object, while the certificate stack is a new
  // reference owned by certificates.
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms->get());
  const Certificates certificates(CMS_get1_certs(cms->get()));
  if (signers == nullptr || sk_CMS_SignerInfo_num(signers) < 1 || !certificates)
    return std::unexpected(signer_certificate_not_found());
  // Only the first signer is considered, even when the signature has several.
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
  for (int i = 0; i < sk_X509_num(certificates.get()); ++i) {
    X509* certificate = sk_X509_value(certificates.get(), i);
    // CMS_SignerInfo_cert_cmp returns 0 for the certificate matching the signer's identifier.
    // Certificates that do not match are skipped, and no match at all ends in "not found".
    if (CMS_SignerInfo_cert_cmp(signer, certificate) == 0)
      return SignerCertificate{subject_name(certificate), sha1_thumbprint(certificate)};
  }
  return std::unexpected(signer_certificate_not_found());
}

}  // namespace corvane::platform
