# What the build needs from the machine, all looked for before anything is
# built, so that whatever is missing is named at once, together, with the
# Debian package that brings it: make setup installs them (make demo and
# make test do so on their own). Without BUILD_TESTING no GoogleTest is
# needed. Included from CMakeLists.txt.
set(zavi_missing)
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  list(APPEND zavi_missing "Python 3 (python3)")
endif()
# Asio is headers only: the machine's own, for either build.
find_path(ZAVI_ASIO_INCLUDE asio.hpp NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZAVI_ASIO_INCLUDE)
  list(APPEND zavi_missing "Asio (libasio-dev)")
endif()
if(ZAVI_WINDOWS)
  if(BUILD_TESTING AND NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    list(APPEND zavi_missing "GoogleTest's sources (libgtest-dev)")
  endif()
else()
  find_package(SDL2 QUIET)
  if(NOT SDL2_FOUND)
    list(APPEND zavi_missing "SDL2 (libsdl2-dev)")
  endif()
  # The manual pages of the host tools, which make install installs.
  find_program(SCDOC scdoc)
  if(NOT SCDOC)
    list(APPEND zavi_missing "scdoc (scdoc)")
  endif()
  if(BUILD_TESTING)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      list(APPEND zavi_missing "GoogleTest (libgtest-dev)")
    endif()
  endif()
endif()
if(zavi_missing)
  list(JOIN zavi_missing ", " zavi_missing)
  message(FATAL_ERROR "The build needs what this machine lacks: ${zavi_missing}.\n"
    "make setup installs what is missing (on Debian, with apt-get), as make demo and make "
    "test do; -DBUILD_TESTING=OFF builds without the tests and GoogleTest.")
endif()

# zavi_note(LIST BEFORE AFTER...): one line, BEFORE, LIST's items and
# AFTER (its parts joined; no semicolon in them), when LIST holds any.
function(zavi_note list before)
  if(${list})
    list(JOIN ${list} ", " items)
    string(CONCAT after ${ARGN})
    message(STATUS "${before}${items}${after}")
  endif()
endfunction()

# What needs more than this tree and the packages above, said here so that
# nothing is left out without a word: the release wants a git checkout
# (its source tarball is the tagged commit), and the npm packages make
# setup fetches from npm's registry (the network) are for the page and
# the tests that run DOSBox-X or drive the page.
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
  message(STATUS "No git checkout (a source tarball?): make dist and make format need one; "
    "the test release_version does not run")
endif()
if(NOT ZAVI_WINDOWS AND BUILD_TESTING)
  # The emulators and tools the tests run: a suite whose emulator is
  # missing fails, or skips that emulator's cases.
  set(zavi_absent)
  foreach(tool IN ITEMS dosbox qemu-system-i386 mcopy node chromium man lintian dpkg-shlibdeps)
    set(names ${tool})
    if(tool STREQUAL "chromium")
      list(APPEND names chromium-browser)
    endif()
    find_program(ZAVI_TOOL_${tool} NAMES ${names})
    if(NOT ZAVI_TOOL_${tool} AND NOT (tool STREQUAL "chromium" AND DEFINED ENV{ZAVI_CHROMIUM}))
      list(APPEND zavi_absent ${tool})
    endif()
  endforeach()
  zavi_note(zavi_absent "Not on this machine, for the tests: "
    " (the tests that run them fail or skip those cases: make setup installs them)")
endif()
if(NOT ZAVI_WINDOWS)
  set(zavi_npm)
  foreach(folder IN ITEMS web tests/dos/dosboxx tests/web)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/node_modules)
      list(APPEND zavi_npm ${folder})
    endif()
  endforeach()
  zavi_note(zavi_npm "No npm packages in " ": make web, the DOSBox-X tests (dosx_*) and the "
    "page's tests (web_*) need them, and make setup fetches them (the network)")
endif()
