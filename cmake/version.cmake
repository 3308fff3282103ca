# The one version, set by project() in CMakeLists.txt, as the programs get
# it: the header version.h (ZAVI_VERSION, "1.0.0", and its three numbers)
# in the build folder's generated/, through the interface library
# zavi_version; and for a Windows program a version resource, which
# Explorer shows in the file's properties (zavi_version_resource).

set(ZAVI_VERSION_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${ZAVI_VERSION_DIR}/version.h @ONLY)
add_library(zavi_version INTERFACE)
target_include_directories(zavi_version INTERFACE ${ZAVI_VERSION_DIR})

# The product, as the version resource names it: the game profiles'
# programs (cmake/profiles.cmake), "ZAVIFENN and HASKZAVI".
set(programs)
foreach(name IN LISTS ZAVI_PROFILES)
  list(APPEND programs ${ZAVI_PROGRAM_${name}})
endforeach()
list(POP_BACK programs last)
list(JOIN programs ", " ZAVI_PRODUCT)
if(programs)
  string(APPEND ZAVI_PRODUCT " and ")
endif()
string(APPEND ZAVI_PRODUCT ${last})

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
