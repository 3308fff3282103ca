# The one version, set by project() in CMakeLists.txt, as the programs get
# it: the header version.h (ZAVI_VERSION, "1.0.0", and its three numbers)
# in the build folder's generated/, through the interface library
# zavi_version; and for a Windows program a version resource, which
# Explorer shows in the file's properties (zavi_version_resource).
#
# Outside a build, "cmake -DVERSION_DIR=DIR -P cmake/version.cmake" writes
# DIR/version.h with the version of project()'s line, for a build that
# does not run CMake (the fuzzers').
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt top)
  if(NOT top MATCHES "project\\([^)]*VERSION ([0-9]+)\\.([0-9]+)\\.([0-9]+)")
    message(FATAL_ERROR "CMakeLists.txt: no VERSION in project()")
  endif()
  set(PROJECT_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(PROJECT_VERSION_MINOR ${CMAKE_MATCH_2})
  set(PROJECT_VERSION_PATCH ${CMAKE_MATCH_3})
  set(PROJECT_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${VERSION_DIR}/version.h @ONLY)
  return()
endif()

set(ZAVI_VERSION_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${ZAVI_VERSION_DIR}/version.h @ONLY)
add_library(zavi_version INTERFACE)
target_include_directories(zavi_version INTERFACE ${ZAVI_VERSION_DIR})

# The copyright line of LICENSE, for the version resource.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ZAVI_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

# zavi_version_resource(TARGET DESCRIPTION): in the Windows build, gives
# the program TARGET.exe its version resource (the version, DESCRIPTION,
# its file name, the copyright); elsewhere nothing.
function(zavi_version_resource target description)
  if(NOT ZAVI_WINDOWS)
    return()
  endif()
  set(ZAVI_RC_NAME ${target})
  set(ZAVI_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  target_link_libraries(${target} PRIVATE zavi_version)
endfunction()
