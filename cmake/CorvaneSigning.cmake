# Code signing of the service's clients. The service serves only executables signed by the expected signer.
#
# A release build passes the maker's values and signs its executables in its own signing step:
#   -DCORVANE_SIGNER_NAME="<name in the certificate subject>" -DCORVANE_SIGNER_THUMBPRINT=<SHA-1 hex>
# Without them, the build makes a test certificate and key once per build tree (openssl CLI, at configure time),
# expects that signer, and signs the project's client executables with it after linking: Linux gets a detached
# DER CMS signature "{executable}.sig", Windows an Authenticode signature (osslsigncode).

set(CORVANE_SIGNER_NAME "" CACHE STRING "Name the client signing certificate's subject must contain")
set(CORVANE_SIGNER_THUMBPRINT "" CACHE STRING "SHA-1 thumbprint (hex) of the client signing certificate")

set(CORVANE_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
set(CORVANE_TEST_SIGNER_NAME "Corvane Test Signer")

# corvane_signing_certificate(<id> <common name>): a self-signed code-signing certificate and key in
# ${CORVANE_SIGNING_DIR}, made once; sets <id>_THUMBPRINT in the caller's scope.
function(corvane_signing_certificate id common_name)
  set(prefix ${CORVANE_SIGNING_DIR}/${id})
  if(NOT EXISTS ${prefix}.cert.pem OR NOT EXISTS ${prefix}.key.pem)
    file(MAKE_DIRECTORY ${CORVANE_SIGNING_DIR})
    execute_process(
      COMMAND openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
              -keyout ${prefix}.key.pem -out ${prefix}.cert.pem -subj "/CN=${common_name}"
              -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning"
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Could not make the test signing certificate ${id}: ${error}")
    endif()
    file(CHMOD ${prefix}.key.pem PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  if(NOT EXISTS ${prefix}.cert.der)
    execute_process(COMMAND openssl x509 -in ${prefix}.cert.pem -outform DER -out ${prefix}.cert.der
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Could not convert the test signing certificate ${id}")
    endif()
  endif()
  execute_process(COMMAND openssl x509 -in ${prefix}.cert.pem -noout -fingerprint -sha1
                  OUTPUT_VARIABLE fingerprint RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT fingerprint MATCHES "=([0-9A-Fa-f:]+)")
    message(FATAL_ERROR "Could not read the thumbprint of the test signing certificate ${id}")
  endif()
  string(REPLACE ":" "" thumbprint "${CMAKE_MATCH_1}")
  string(TOUPPER "${thumbprint}" thumbprint)
  set(${id}_THUMBPRINT ${thumbprint} PARENT_SCOPE)
endfunction()

string(LENGTH "${CORVANE_SIGNER_THUMBPRINT}" thumbprint_length)
if(CORVANE_SIGNER_NAME STREQUAL "" AND CORVANE_SIGNER_THUMBPRINT STREQUAL "")
  corvane_signing_certificate(signer "${CORVANE_TEST_SIGNER_NAME}")
  set(CORVANE_EXPECTED_SIGNER_NAME "${CORVANE_TEST_SIGNER_NAME}")
  set(CORVANE_EXPECTED_SIGNER_THUMBPRINT "${signer_THUMBPRINT}")
  set(CORVANE_SIGN_CLIENTS ON)
elseif(CORVANE_SIGNER_NAME STREQUAL "" OR NOT CORVANE_SIGNER_THUMBPRINT MATCHES "^[0-9A-Fa-f]+$"
       OR NOT thumbprint_length EQUAL 40)
  message(FATAL_ERROR "Give both CORVANE_SIGNER_NAME and CORVANE_SIGNER_THUMBPRINT (SHA-1: 40 hex digits), or neither")
else()
  set(CORVANE_EXPECTED_SIGNER_NAME "${CORVANE_SIGNER_NAME}")
  string(TOUPPER "${CORVANE_SIGNER_THUMBPRINT}" CORVANE_EXPECTED_SIGNER_THUMBPRINT)
  set(CORVANE_SIGN_CLIENTS OFF)
endif()

# The commands that sign <file> with the certificate <id> of ${CORVANE_SIGNING_DIR}.
function(corvane_signing_commands out_variable file id)
  set(prefix ${CORVANE_SIGNING_DIR}/${id})
  if(WIN32)
    set(commands
      COMMAND osslsigncode sign -certs ${prefix}.cert.pem -key ${prefix}.key.pem -h sha256
              -in ${file} -out ${file}.signing
      COMMAND ${CMAKE_COMMAND} -E rename ${file}.signing ${file})
  else()
    set(commands
      COMMAND openssl cms -sign -binary -md sha256 -in ${file} -signer ${prefix}.cert.pem
              -inkey ${prefix}.key.pem -outform DER -out ${file}.sig)
  endif()
  set(${out_variable} ${commands} PARENT_SCOPE)
endfunction()

# Signs a client executable after it is linked (test signer only; a release signs in its own step).
function(corvane_sign_client target)
  if(NOT CORVANE_SIGN_CLIENTS)
    return()
  endif()
  corvane_signing_commands(commands $<TARGET_FILE:${target}> signer)
  add_custom_command(TARGET ${target} POST_BUILD ${commands} COMMENT "Signing ${target} with the test signer" VERBATIM)
endfunction()
