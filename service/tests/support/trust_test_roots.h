#pragma once
#include <filesystem>

namespace corvane::test {

// Adds every certificate file (*.cer, DER) of the folder to the local machine's root store, so that
// WinVerifyTrust accepts executables signed by the build's test certificates. Test machines only.
void trust_test_roots(const std::filesystem::path& folder);

}  // namespace corvane::test
