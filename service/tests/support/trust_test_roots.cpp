/*
 * Trusts the test root certificates on Windows by adding each DER .cer file of a folder to the
 * local machine ROOT system store, then closes the store.
 */
#include "support/trust_test_roots.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include "support/service_test_support.h"

namespace corvane::test {

void trust_test_roots(const std::filesystem::path& folder) {
  // The machine-wide ROOT store is opened rather than the user's, so the process must be allowed
  // to write it.
  const HCERTSTORE root = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  // ASSERT_NE returns from this void function on failure, so the loop never runs on a null store.
  ASSERT_NE(root, nullptr) << "cannot open the local machine root store, error " << ::GetLastError();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".cer") continue;
    const std::string der = read_file(entry.path());
    // With CERT_STORE_ADD_USE_EXISTING, a certificate already in the store is kept and the call
    // still succeeds, so repeated runs pass.
    EXPECT_TRUE(::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                   static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, nullptr))
        << "cannot trust " << entry.path() << ", error " << ::GetLastError();
  }
  ::CertCloseStore(root, 0);
}

}  // namespace corvane::test
