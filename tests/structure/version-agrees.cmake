# The page's package carries the program's version (written once, in the
# project() line of CMakeLists.txt): page/package.json and the root entry of
# its lock file must both say it.
#
#   cmake -DVERSION=<program version> -DPAGE_DIR=<page folder> -P version-agrees.cmake
foreach(file IN ITEMS package.json package-lock.json)
  file(READ "${PAGE_DIR}/${file}" json)
  string(JSON found GET "${json}" version)
  if(NOT found STREQUAL VERSION)
    message(FATAL_ERROR "page/${file} says version ${found}, the program is ${VERSION}")
  endif()
endforeach()
file(READ "${PAGE_DIR}/package-lock.json" json)
string(JSON found GET "${json}" packages "" version)
if(NOT found STREQUAL VERSION)
  message(FATAL_ERROR "page/package-lock.json's root package says version ${found}, the program is ${VERSION}")
endif()
message(STATUS "page and program are both version ${VERSION}")
