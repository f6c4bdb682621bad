#pragma once
// Client authorisation: only a process whose executable carries the maker's code signature is served.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "corvane/platform/service_pipe.h"

namespace corvane::service {

inline constexpr std::string_view kSignatureVerifyTarget = "fake_format::security::signature_verify";

// The signer the service accepts; fixed when the service is built.
struct ExpectedSigner {
  std::string name;        // must be contained in the signer certificate's subject (case-sensitive)
  std::string thumbprint;  // SHA-1 of the signer certificate, compared without regard to case
};
ExpectedSigner built_in_signer();

struct VerificationError {
  enum class Kind {
    no_client_process_id,
    process_not_openable,
    no_image_path,
    signature_invalid,
    wrong_signer_name,
    wrong_certificate,
    certificate_not_extracted,
    no_embedded_signature,
  };
  Kind kind;
  std::string detail;       // the system error or the verifier's reason; the subject or thumbprint found
  std::string expected{};   // wrong_signer_name, wrong_certificate: what the build expects
  std::uint32_t pid = 0;    // process_not_openable
  std::string text() const;
};

struct AuthorizedClient {
  std::uint32_t pid;
  std::string executable_path;
};

std::expected<AuthorizedClient, VerificationError> verify_client(const platform::PipeConnection& connection,
                                                                 const ExpectedSigner& signer = built_in_signer());

}  // namespace corvane::service
