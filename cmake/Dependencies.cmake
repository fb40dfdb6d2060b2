# Every dependency comes from a Debian package; scripts/setup installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network Multimedia)

pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)

# A program whose TW_STATIC_CRYPTO property is set links Crypto++'s and OpenSSL's static
# archives (PIC, so fit for a PIE): it maps only the members it calls, where a shared
# object is resident almost whole from the page cache. Only with our own libraries static
# and uninstrumented, so that the program holds one copy of each.
if(NOT TW_SHARED_LIBS AND NOT TW_SANITIZE AND NOT TW_TSAN AND NOT TW_FUZZ)
  find_library(TW_CRYPTOPP_ARCHIVE NAMES libcrypto++.a HINTS ${CRYPTOPP_LIBRARY_DIRS})
  find_library(TW_SSL_ARCHIVE NAMES libssl.a HINTS ${OPENSSL_LIBRARY_DIRS})
  find_library(TW_CRYPTO_ARCHIVE NAMES libcrypto.a HINTS ${OPENSSL_LIBRARY_DIRS})
  if(TW_CRYPTOPP_ARCHIVE AND TW_SSL_ARCHIVE AND TW_CRYPTO_ARCHIVE)
    set(tw_static "$<BOOL:$<TARGET_PROPERTY:TW_STATIC_CRYPTO>>")
    function(tw_static_alternative target)
      get_target_property(shared ${target} INTERFACE_LINK_LIBRARIES)
      set(libs)
      foreach(lib IN LISTS shared)
        list(APPEND libs "$<$<NOT:${tw_static}>:${lib}>")
      endforeach()
      foreach(lib IN LISTS ARGN)
        list(APPEND libs "$<${tw_static}:${lib}>")
      endforeach()
      set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${libs})
    endfunction()
    tw_static_alternative(PkgConfig::CRYPTOPP ${TW_CRYPTOPP_ARCHIVE})
    tw_static_alternative(PkgConfig::OPENSSL ${TW_SSL_ARCHIVE} ${TW_CRYPTO_ARCHIVE} ${CMAKE_DL_LIBS} Threads::Threads)
  endif()
endif()
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(PYTHON3 REQUIRED IMPORTED_TARGET python3-embed)

# GSSAPI: headers only; the provider library is loaded at run time.
find_path(GSSAPI_INCLUDE_DIR gssapi/gssapi.h REQUIRED)

find_path(RAPIDXML_INCLUDE_DIR rapidxml.hpp PATH_SUFFIXES rapidxml REQUIRED)
add_library(rapidxml INTERFACE)
target_include_directories(rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})
