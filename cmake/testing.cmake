# GoogleTest, and how its suites become ctest tests.
if(CMAKE_CROSSCOMPILING)
  # No GoogleTest package for the target system: built from Debian's
  # sources (libgtest-dev) with the target's compiler; they name their
  # targets as the package does (GTest::gtest_main).
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# A GoogleTest suite as ctest tests: on the build machine one test per
# case, named with prefix; built for another system, the whole suite is
# one test, run through the emulator (one start of Wine rather than one
# per case) with the emulator's fixture.
function(zavi_add_gtest target prefix)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED emulator LABELS host)
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}" NO_PRETTY_VALUES PROPERTIES LABELS host)
  endif()
endfunction()
