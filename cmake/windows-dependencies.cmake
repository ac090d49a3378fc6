# The libraries of the Windows build. Debian has no MinGW-w64 builds of them,
# so both are compiled from Debian's own source packages: GoogleTest from
# /usr/src/googletest (package googletest), Brotli from the brotli source
# package, which scripts/install-deps.sh unpacks into /usr/local/src/brotli.
# Nothing is downloaded by the build.
enable_language(RC)

set(SHEETCLEAVE_BROTLI_SOURCE /usr/local/src/brotli CACHE PATH "Unpacked Brotli source (Debian's source package)")
set(SHEETCLEAVE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source (Debian's googletest package)")

if(NOT EXISTS "${SHEETCLEAVE_BROTLI_SOURCE}/c/include/brotli/decode.h")
  message(FATAL_ERROR "No Brotli source in ${SHEETCLEAVE_BROTLI_SOURCE}: scripts/install-deps.sh unpacks it there")
endif()
file(GLOB BROTLI_SOURCES CONFIGURE_DEPENDS
  "${SHEETCLEAVE_BROTLI_SOURCE}/c/common/*.c"
  "${SHEETCLEAVE_BROTLI_SOURCE}/c/dec/*.c"
  "${SHEETCLEAVE_BROTLI_SOURCE}/c/enc/*.c")
add_library(sheetcleave_brotli STATIC ${BROTLI_SOURCES})
# Its headers are included as a system library's, as on Linux.
target_include_directories(sheetcleave_brotli SYSTEM PUBLIC "${SHEETCLEAVE_BROTLI_SOURCE}/c/include")

if(SHEETCLEAVE_TESTS)
  if(NOT EXISTS "${SHEETCLEAVE_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest source in ${SHEETCLEAVE_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory("${SHEETCLEAVE_GOOGLETEST_SOURCE}" googletest EXCLUDE_FROM_ALL)
endif()
