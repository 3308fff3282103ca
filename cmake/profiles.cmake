# The game profiles' rows (src/core/profiles.def), for the rules that make
# one program of the bridge per row: ZAVI_PROFILES lists their names (A,
# B, ...), ZAVI_PROGRAM_<NAME> is each one's program (ZAVIFENN) and
# ZAVI_APPLICATION_<NAME> the game it starts (fenn.exe). A row starts a
# line with "GAME_PROFILE(NAME, PROGRAM, APPLICATION,".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/core/profiles.def)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/core/profiles.def profile_rows REGEX "^GAME_PROFILE\\(")
set(ZAVI_PROFILES)
foreach(row IN LISTS profile_rows)
  if(NOT row MATCHES "^GAME_PROFILE\\(([A-Z]), *([A-Z0-9]+), *\"([^\"]+)\",")
    message(FATAL_ERROR "profiles.def: a row that does not start with its NAME, PROGRAM and APPLICATION: ${row}")
  endif()
  list(APPEND ZAVI_PROFILES ${CMAKE_MATCH_1})
  set(ZAVI_PROGRAM_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  set(ZAVI_APPLICATION_${CMAKE_MATCH_1} ${CMAKE_MATCH_3})
endforeach()
if(NOT ZAVI_PROFILES)
  message(FATAL_ERROR "profiles.def: no rows")
endif()

# zavi_program_main(NAME OUT): the entry of the row's program, made from
# src/core/bridge_main.cpp.in; its path in OUT.
function(zavi_program_main NAME OUT)
  set(PROGRAM ${ZAVI_PROGRAM_${NAME}})
  string(TOLOWER ${PROGRAM} lower)
  set(main ${PROJECT_BINARY_DIR}/programs/${lower}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/src/core/bridge_main.cpp.in ${main} @ONLY)
  set(${OUT} ${main} PARENT_SCOPE)
endfunction()
