#pragma once
// Code signatures of executables. Windows: the embedded Authenticode signature. Linux: the detached DER CMS
// signature "{executable}.sig" over the executable's bytes.
#include <expected>
#include <string>
#include <string_view>

namespace corvane::platform {

// The detail of certificate_not_extracted when the signature names no certificate it carries.
inline constexpr std::string_view kSignerCertificateNotFound = "Could not find signer certificate";

struct CodeSignatureError {
  enum class Kind {
    invalid,                    // the signature does not hold for the file
    not_signed,                 // no signature to read the signer from
    certificate_not_extracted,  // the signer certificate cannot be found
  };
  Kind kind;
  // invalid: "WinVerifyTrust returned 0x800B0100" (Windows) or OpenSSL's reason (Linux);
  // certificate_not_extracted: the system error text or kSignerCertificateNotFound.
  std::string detail;
};

struct SignerCertificate {
  std::string subject;     // the certificate's simple display name; "Unknown" when it has none
  std::string thumbprint;  // SHA-1 of the encoded certificate, 40 upper-case hex digits; "ERROR" if not computed
};

// Checks that the file's signature is valid (Windows: WinVerifyTrust, chain to a trusted root included).
std::expected<void, CodeSignatureError> verify_code_signature(const std::string& executable_path);

// The certificate of the signature's first signer.
std::expected<SignerCertificate, CodeSignatureError> read_signer_certificate(const std::string& executable_path);

}  // namespace corvane::platform
