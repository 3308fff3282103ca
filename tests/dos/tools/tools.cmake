# DOS helpers of the emulator tests alone, never shipped: ERRTO (standard
# error into a file), KEYFEED (keys into the keyboard buffer), PROBE
# (vectors and memory), LINKCHK (the serial driver's state and readings)
# and YAWWATCH (the moment a pose reaches a DOS program). Included from
# cmake/dos.cmake.
add_dos_tool(errto_com ERRTO.COM tests/dos/tools/errto.cpp)
add_dos_tool(keyfeed_com KEYFEED.COM tests/dos/tools/keyfeed.cpp)
add_dos_tool(probe_com PROBE.COM tests/dos/tools/probe.cpp)
add_dos_tool(linkchk_com LINKCHK.COM tests/dos/tools/linkchk.cpp)
add_dos_tool(yawwatch_com YAWWATCH.COM tests/dos/tools/yawwatch.cpp)
