/*
 * Decides whether the process at the other end of the service pipe may be served. It takes the
 * client's process ID from the connection, finds that process's executable, verifies the
 * executable's code signature, then reads the signer certificate and compares its subject and
 * thumbprint with the expected signer. Each step needs the result of the one before it, and the
 * first failure ends the check with a VerificationError of a matching kind.
 * VerificationError::text renders these errors as messages, while progress is logged under
 * kSignatureVerifyTarget.
 */
#include "client_auth/verify_client.h"

#include <algorithm>
#include <cctype>

#include "corvane/platform/code_signature.h"
#include "corvane/platform/process_image.h"
#include "corvane/platform/system_error.h"
#include "logging/log.h"

namespace corvane::service {
namespace {

using Kind = VerificationError::Kind;

std::unexpected<VerificationError> refuse(VerificationError error) { return std::unexpected(std::move(error)); }

// The character is passed as unsigned char, because std::toupper is undefined for negative char
// values.
std::string upper_case(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Maps each platform signature error to a refusal kind; a not_signed error drops the detail. The
// return after the switch covers enum values outside the listed cases.
std::unexpected<VerificationError> signature_refusal(const platform::CodeSignatureError& error) {
  using SignatureKind = platform::CodeSignatureError::Kind;
  switch (error.kind) {
    case SignatureKind::invalid: return refuse({Kind::signature_invalid, error.detail});
    case SignatureKind::not_signed: return refuse({Kind::no_embedded_signature, {}});
    case SignatureKind::certificate_not_extracted: return refuse({Kind::certificate_not_extracted, error.detail});
  }
  return refuse({Kind::signature_invalid, error.detail});
}

}  // namespace

// Both fields come from macros defined when the service is built.
ExpectedSigner built_in_signer() { return ExpectedSigner{CORVANE_EXPECTED_SIGNER_NAME, CORVANE_EXPECTED_SIGNER_THUMBPRINT}; }

// For wrong_signer_name and wrong_certificate, detail holds what was found and expected holds what
// the build requires. Other kinds use only detail, or no field at all.
std::string VerificationError::text() const {
  switch (kind) {
    case Kind::no_client_process_id: return "Failed to get client process ID: " + detail;
    case Kind::process_not_openable: return "Failed to open process " + std::to_string(pid) + ": " + detail;
    case Kind::no_image_path: return "Failed to get process executable path: " + detail;
    case Kind::signature_invalid: return "Signature verification failed: " + detail;
    case Kind::wrong_signer_name: return "Invalid signature subject: expected '" + expected + "', got '" + detail + "'";
    case Kind::wrong_certificate:
      return "Invalid certificate thumbprint: expected '" + expected + "', got '" + detail + "'";
    case Kind::certificate_not_extracted: return "Failed to extract certificate: " + detail;
    case Kind::no_embedded_signature: return "Executable is not signed";
  }
  return detail;
}

std::expected<AuthorizedClient, VerificationError> verify_client(const platform::PipeConnection& connection,
                                                                 const ExpectedSigner& signer) {
  const auto pid = connection.client_process_id();
  if (!pid) return refuse({Kind::no_client_process_id, platform::system_error_text(pid.error().code)});
  log_debug(kSignatureVerifyTarget, "Client process ID: " + std::to_string(*pid));

  const auto path = platform::process_executable_path(*pid);
  if (!path) {
    const std::string system_error = platform::system_error_text(path.error().code);
    // Only a failure to open the process keeps the pid for its message; other lookup failures
    // carry the system error text alone.
    if (path.error().kind == platform::ProcessImageError::Kind::open_process)
      return refuse({.kind = Kind::process_not_openable, .detail = system_error, .pid = *pid});
    return refuse({Kind::no_image_path, system_error});
  }
  log_debug(kSignatureVerifyTarget, "Client executable: " + *path);

  if (auto valid = platform::verify_code_signature(*path); !valid) return signature_refusal(valid.error());
  log_debug(kSignatureVerifyTarget, "Authenticode signature valid for: " + *path);

  const auto certificate = platform::read_signer_certificate(*path);
  if (!certificate) return signature_refusal(certificate.error());
  log_debug(kSignatureVerifyTarget, "Certificate subject: " + certificate->subject);
  log_debug(kSignatureVerifyTarget, "Certificate thumbprint: " + certificate->thumbprint);
  // This is a case-sensitive substring test: a subject such as "CN=Name Ltd, O=Name Ltd" passes
  // for the name "Name Ltd".
  if (certificate->subject.find(signer.name) == std::string::npos)
    return refuse({Kind::wrong_signer_name, certificate->subject, signer.name});
  // Both sides are upper-cased, so "ab12…" matches "AB12…". The refusal then reports the
  // upper-cased forms.
  const std::string expected_thumbprint = upper_case(signer.thumbprint);
  const std::string thumbprint = upper_case(certificate->thumbprint);
  if (thumbprint != expected_thumbprint) return refuse({Kind::wrong_certificate, thumbprint, expected_thumbprint});

  log_info(kSignatureVerifyTarget, "Signature verification passed for: " + *path);
  return AuthorizedClient{*pid, *path};
}

}  // namespace corvane::service
