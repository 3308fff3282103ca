# The Windows build's tests run under Wine: every test program through
# the script wine-run in the build folder (CMake puts it in front of each
# test command that is a program of this build), in a Wine prefix of the
# build folder's own, with no display, without Wine's debug output and
# without the installers it would offer for .NET and the HTML engine.
find_program(WINE64 wine64 PATHS /usr/lib/wine)
find_program(WINESERVER wineserver PATHS /usr/lib/wine)
if(NOT WINE64 OR NOT WINESERVER)
  message(STATUS "wine64 not found: the Windows tests cannot run (scripts/setup.sh test installs it)")
endif()
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${WINE_RUN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_RUN})

# One Wine server for the whole test run: started (and the prefix made,
# the first time) before the first test, ended after the last.
add_test(NAME wine_start COMMAND ${WINE_RUN} --start)
add_test(NAME wine_stop COMMAND ${WINE_RUN} --stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP emulator TIMEOUT 120)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP emulator TIMEOUT 60)

# The machine's own build beside this one (make gives its folder): the end
# to end test of zavilink.exe runs its DOS programs in its DOSBox and
# checks the games' rows with its replay tool.
set(ZAVI_HOST_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH "The machine's own build folder")
