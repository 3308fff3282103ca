# The browser page (make web): scripts/webpage.py puts it together in
# build/web from web/, the DOS programs it runs and the emulator's files
# (web/node_modules, installed by scripts/setup.sh web). Not part of the
# default build, which needs no npm package. Included from CMakeLists.txt.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_custom_target(web
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/webpage.py ${CMAKE_BINARY_DIR}
  COMMENT "The browser page in ${CMAKE_BINARY_DIR}/web"
  VERBATIM)
add_dependencies(web ${ZAVI_BRIDGE_PROGRAMS} tracksim_com keypose_com gamesim_com)
