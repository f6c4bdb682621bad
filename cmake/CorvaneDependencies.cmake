# Third-party libraries, found the same way for the native and the mingw-w64 build.

find_package(Threads REQUIRED)

# nlohmann_json is header-only. The cross build must not search the host's /usr/include, so it gets a
# private include folder that holds only the nlohmann headers.
if(CMAKE_CROSSCOMPILING)
  set(_corvane_json_include ${CMAKE_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${_corvane_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${_corvane_json_include}/nlohmann SYMBOLIC)
  add_library(corvane_json INTERFACE)
  target_include_directories(corvane_json SYSTEM INTERFACE ${_corvane_json_include})
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(corvane_json INTERFACE)
  target_link_libraries(corvane_json INTERFACE nlohmann_json::nlohmann_json)
endif()

if(CORVANE_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # Debian ships the googletest sources; compile them with the cross compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
  pkg_check_modules(MOUNT REQUIRED IMPORTED_TARGET mount)
  find_package(OpenSSL REQUIRED)
endif()
