# What `cmake --install` (make install) puts where the FHS says, under
# CMAKE_INSTALL_PREFIX (/usr/local unless --prefix says otherwise) and
# DESTDIR: the host tools in bin/, their manual pages in share/man/man1/
# (gzipped), what a DOS drive takes in share/zavi/ (the DOS programs,
# their sample INI files, the example trace, README.TXT and DOSBOX.TXT,
# as in the DOS archive), the license and the changes in share/doc/zavi/.
# The Debian package is these rules installed with the prefix /usr
# (scripts/debpkg.py). The Linux build's only: included from
# CMakeLists.txt.
include(GNUInstallDirs)

# The installed files that are not a program of the build as it stands:
# made by scripts/installfiles.py into install-files/ (man1/, dos/, doc/).
set(ZAVI_INSTALL_FILES ${CMAKE_BINARY_DIR}/install-files)
set(stamp ${CMAKE_BINARY_DIR}/install-files.stamp)
set(sources
  ${CMAKE_SOURCE_DIR}/docs/zavilink.1.scd ${CMAKE_SOURCE_DIR}/docs/zavitune.1.scd
  ${CMAKE_SOURCE_DIR}/README.TXT ${CMAKE_SOURCE_DIR}/DOSBOX.TXT ${CMAKE_SOURCE_DIR}/examples/nod.trc
  ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGES.TXT ${CMAKE_SOURCE_DIR}/packaging/control
  ${CMAKE_SOURCE_DIR}/src/core/profiles.def ${CMAKE_SOURCE_DIR}/tests/dos/profiles.py)
foreach(script installfiles dist debpkg release)
  list(APPEND sources ${CMAKE_SOURCE_DIR}/scripts/${script}.py)
endforeach()
set(programs zaviser_com tracksim_com gamesim_com zavirec_com)
foreach(name IN LISTS ZAVI_PROFILES)
  string(TOLOWER ${ZAVI_PROGRAM_${name}} lower)
  list(APPEND sources ${CMAKE_SOURCE_DIR}/${lower}.ini)
  list(APPEND programs ${lower}_com)
endforeach()
foreach(program IN LISTS programs)
  string(REGEX REPLACE "_com$" "" file ${program})
  string(TOUPPER ${file} file)
  list(APPEND sources ${CMAKE_BINARY_DIR}/dos/${file}.COM)
endforeach()
add_custom_command(OUTPUT ${stamp}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/installfiles.py ${CMAKE_BINARY_DIR}
          ${ZAVI_INSTALL_FILES}
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS ${sources}
  COMMENT "The manual pages, the DOS files and the docs to install, in ${ZAVI_INSTALL_FILES}"
  VERBATIM)
add_custom_target(install_files ALL DEPENDS ${stamp})
add_dependencies(install_files ${programs})

install(TARGETS zavilink zavitune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${ZAVI_INSTALL_FILES}/man1/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${ZAVI_INSTALL_FILES}/dos/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zavi)
install(DIRECTORY ${ZAVI_INSTALL_FILES}/doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
