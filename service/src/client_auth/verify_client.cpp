#include "client_auth/verify_client.h"

#include <algorithm>
#include <cctype>

#include "corvane/platform/code_signature.h"
#include "corvane/platform/process_image.h"
#include "corvane/platform/system_error.h"
#include "logging/log.h"

namespace corvane::service {
namespace {

constexpr std::string_view log_target = "fake_format::security::signature_verify";

VerificationError refuse(VerificationError::Kind kind, std::string detail = {}) {
  return VerificationError{kind, std::move(detail)};
}

std::string upper_case(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

VerificationError signature_refusal(const platform::CodeSignatureError& error) {
  using Kind = platform::CodeSignatureError::Kind;
  switch (error.kind) {
    case Kind::invalid: return refuse(VerificationError::Kind::signature_invalid, error.detail);
    case Kind::not_signed: return refuse(VerificationError::Kind::no_embedded_signature);
    case Kind::certificate_not_extracted: return refuse(VerificationError::Kind::certificate_not_extracted, error.detail);
  }
  return refuse(VerificationError::Kind::signature_invalid, error.detail);
}

}  // namespace

ExpectedSigner built_in_signer() { return ExpectedSigner{CORVANE_EXPECTED_SIGNER_NAME, CORVANE_EXPECTED_SIGNER_THUMBPRINT}; }

std::string VerificationError::text() const {
  switch (kind) {
    case Kind::no_client_process_id: return "Failed to get client process ID: " + detail;
    case Kind::process_not_openable: return "Failed to open process " + detail;
    case Kind::no_image_path: return "Failed to get process executable path: " + detail;
    case Kind::signature_invalid: return "Signature verification failed: " + detail;
    case Kind::wrong_signer_name: return "Invalid signature subject: " + detail;
    case Kind::wrong_certificate: return "Invalid certificate thumbprint: " + detail;
    case Kind::certificate_not_extracted: return "Failed to extract certificate: " + detail;
    case Kind::no_embedded_signature: return "Executable is not signed";
  }
  return detail;
}

std::expected<AuthorizedClient, VerificationError> verify_client(const platform::PipeConnection& connection,
                                                                 const ExpectedSigner& signer) {
  const auto pid = connection.client_process_id();
  if (!pid)
    return std::unexpected(refuse(VerificationError::Kind::no_client_process_id, platform::system_error_text(pid.error().code)));
  log_debug(log_target, "Client process ID: " + std::to_string(*pid));

  const auto path = platform::process_executable_path(*pid);
  if (!path) {
    const std::string system_error = platform::system_error_text(path.error().code);
    if (path.error().kind == platform::ProcessImageError::Kind::open_process)
      return std::unexpected(
          refuse(VerificationError::Kind::process_not_openable, std::to_string(*pid) + ": " + system_error));
    return std::unexpected(refuse(VerificationError::Kind::no_image_path, system_error));
  }
  log_debug(log_target, "Client executable: " + *path);

  if (auto valid = platform::verify_code_signature(*path); !valid) return std::unexpected(signature_refusal(valid.error()));
  log_debug(log_target, "Authenticode signature valid for: " + *path);

  const auto certificate = platform::read_signer_certificate(*path);
  if (!certificate) return std::unexpected(signature_refusal(certificate.error()));
  log_debug(log_target, "Certificate subject: " + certificate->subject);
  log_debug(log_target, "Certificate thumbprint: " + certificate->thumbprint);
  if (certificate->subject.find(signer.name) == std::string::npos)
    return std::unexpected(refuse(VerificationError::Kind::wrong_signer_name,
                                  "expected '" + signer.name + "', got '" + certificate->subject + "'"));
  const std::string expected_thumbprint = upper_case(signer.thumbprint);
  const std::string thumbprint = upper_case(certificate->thumbprint);
  if (thumbprint != expected_thumbprint)
    return std::unexpected(refuse(VerificationError::Kind::wrong_certificate,
                                  "expected '" + expected_thumbprint + "', got '" + thumbprint + "'"));

  log_info(log_target, "Signature verification passed for: " + *path);
  return AuthorizedClient{*pid, *path};
}

}  // namespace corvane::service
