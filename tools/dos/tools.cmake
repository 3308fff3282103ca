# DOS stand-ins used by the emulator tests (tests/dos): they run in DOSBox
# next to the bridge. Included from the top directory, whose rules build
# the runtime objects they share with the bridge.
set(TOOL_COMMON tools/dos/toolio.cpp)
add_dos_tool(errto_com ERRTO.COM ${TOOL_COMMON} tools/dos/errto.cpp)
add_dos_tool(keyfeed_com KEYFEED.COM ${TOOL_COMMON} tools/dos/keyfeed.cpp)
add_dos_tool(gamesim_com GAMESIM.COM ${TOOL_COMMON} tools/dos/gamesim.cpp tools/dos/gamesim_int.S
  tools/dos/gameshow.cpp src/core/parseini.cpp)
# tracksim_isr.S comes last: its resident data must be the last of the
# resident area, because only the part of it in use is kept in memory.
add_dos_tool(tracksim_com TRACKSIM.COM ${TOOL_COMMON} src/trace/trace.cpp tools/dos/tracksim.cpp
  tools/dos/tracksim_isr.S)
add_dos_tool(probe_com PROBE.COM ${TOOL_COMMON} tools/dos/probe.cpp)

add_dos_tool(linkchk_com LINKCHK.COM ${TOOL_COMMON} tools/dos/linkchk.cpp)
add_dos_tool(yawwatch_com YAWWATCH.COM ${TOOL_COMMON} tools/dos/yawwatch.cpp)
add_dos_tool(zavirec_com ZAVIREC.COM ${TOOL_COMMON} src/core/zaviregs.cpp tools/dos/zavirec.cpp)

# ZAVISER, the serial-fed tracker driver (src/drivers): a user's program,
# not a stand-in, built with the same rules.
add_dos_tool(zaviser_com ZAVISER.COM ${TOOL_COMMON} src/link/zaviframe.cpp src/drivers/linkfeed.cpp
             src/drivers/linkfeed_isr.S src/drivers/zaviser.cpp)
# Only its resident part stays in memory: nothing in it may reach the rest
# (the start-up stub's calls before main, and of main, aside).
get_property(zaviser_objects GLOBAL PROPERTY zaviser_com_OBJECTS)
add_test(NAME resident_half_zaviser_com
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check-resident.py --allow StartArguments --allow startArgv
          --allow "^main$" ${zaviser_objects})
# The IRQ handler's stack, from below the state down to the program
# segment prefix's file control blocks (5Ch), holds its deepest use with
# half as much again to spare: interrupts stay off in it, so only an NMI
# could add to it.
add_test(NAME resident_stack_zaviser_com
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check-stack.py --margin 1.5 --interrupt LinkIrq:5C
          ${CMAKE_BINARY_DIR}/dos/zaviser_com.elf)
