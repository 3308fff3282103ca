# ZAVISER, the serial-fed tracker driver: a user's program, built with
# the rules of the DOS tools. Included from cmake/dos.cmake.
add_dos_tool(zaviser_com ZAVISER.COM src/link/zaviframe.cpp src/drivers/linkfeed.cpp src/drivers/uart.cpp
             src/drivers/linkfeed_isr.S src/drivers/zaviser.cpp src/drivers/zaviser_switches.cpp
             src/drivers/zaviser_install.cpp src/drivers/zaviser_report.cpp)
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
