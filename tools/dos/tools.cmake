# The DOS programs users run beside the bridge to try it without the
# hardware or the game: the stand-in game GAMESIM, the stand-in driver
# TRACKSIM (and KEYPOSE, which feeds it in the browser page), and the
# recorder ZAVIREC. Included from cmake/dos.cmake.
add_dos_tool(gamesim_com GAMESIM.COM tools/dos/gamesim.cpp tools/dos/gamesim_int.S
  tools/dos/gameshow.cpp src/core/parseini.cpp src/core/profiles.cpp)
# tracksim_isr.S comes last: its resident data must be the last of the
# resident area, because only the part of it in use is kept in memory.
add_dos_tool(tracksim_com TRACKSIM.COM src/trace/trace.cpp tools/dos/tracksim.cpp
  tools/dos/trackmailbox.cpp tools/dos/tracksim_isr.S)
# KEYPOSE: poses typed as keys into TRACKSIM's mailbox, for the browser
# page where the emulator's memory is out of its reach.
add_dos_tool(keypose_com KEYPOSE.COM tools/dos/keypose.cpp tools/dos/trackmailbox.cpp
  tools/dos/keypose_isr.S)
add_dos_tool(zavirec_com ZAVIREC.COM src/core/zaviregs.cpp tools/dos/zavirec.cpp)
