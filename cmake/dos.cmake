# Tiny-model DOS .COM programs, built with the machine's own g++ in -m16
# mode (32-bit code with size prefixes that runs in real mode on a 386).
find_program(DOS_LD ld REQUIRED)
find_program(DOS_OBJCOPY objcopy REQUIRED)

set(DOS_CXXFLAGS
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic -Os
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
  -fno-stack-protector -mpreferred-stack-boundary=2 -fno-builtin -ffunction-sections
  -fdata-sections -std=c++17 --param=min-pagesize=0 -fno-delete-null-pointer-checks
  # Resident code must not reach into the start-up half through a jump
  # table or a library call the compiler invents.
  -fno-jump-tables -fno-tree-loop-distribute-patterns
  # Data aligned as the ABI asks, without padding large arrays to 32 bytes.
  -malign-data=abi
  # Size before speed beyond -Os (GCC 12): smaller code in both halves.
  -Oz -fomit-frame-pointer
  -Wall -Wextra -DZAVI_DOS)
set(DOS_ASFLAGS -m16 -march=i386 -c)
set(DOS_LDSCRIPT ${CMAKE_SOURCE_DIR}/src/dos/com.ld)

# The frame codec and the drivers, found by name.
list(APPEND DOS_CXXFLAGS -I${CMAKE_SOURCE_DIR}/src/link -I${CMAKE_SOURCE_DIR}/src/drivers)
# The version (cmake/version.cmake) for the usage texts.
list(APPEND DOS_CXXFLAGS -I${ZAVI_VERSION_DIR})

# The runtime every DOS program of the project links: start-up, console,
# files, keys, heap, vectors, Ctrl-C and critical errors, the INT 33h call, and the portable console
# and text-file code.
set(DOS_RUNTIME_SOURCES
  src/core/console.cpp
  src/core/textfile.cpp
  src/dos/crt0.S
  src/dos/dos_break.S
  src/dos/int33.S
  src/dos/exec.S
  src/dos/dos_heap.cpp
  src/dos/dos_int21.cpp
  src/dos/dos_keys.cpp
  src/dos/dos_libc.cpp
  src/dos/dos_start.cpp
  src/dos/dos_vectors.cpp)

# Compiles one source for DOS; the object's path is returned in OUT, and
# in TARGET_OUT the target that builds it. Every program that links the
# object waits for that target: the object's rule is part of each of them,
# and two of them building it at once in a parallel build would race (one
# linking while the other rewrites it).
function(dos_object SOURCE OUT TARGET_OUT)
  get_filename_component(name ${SOURCE} NAME)
  # A source of the build's own making comes by its whole path.
  if(IS_ABSOLUTE ${SOURCE})
    set(path ${SOURCE})
  else()
    set(path ${CMAKE_SOURCE_DIR}/${SOURCE})
  endif()
  set(obj ${CMAKE_BINARY_DIR}/dos-obj/${name}.o)
  set(${OUT} ${obj} PARENT_SCOPE)
  set(${TARGET_OUT} dos_obj_${name} PARENT_SCOPE)
  get_property(done GLOBAL PROPERTY DOS_OBJECTS)
  if(obj IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY DOS_OBJECTS ${obj})
  if(SOURCE MATCHES "\\.S$")
    set(cmd ${CMAKE_CXX_COMPILER} ${DOS_ASFLAGS} -I${CMAKE_SOURCE_DIR}/src/dos
            -I${CMAKE_SOURCE_DIR}/src/drivers -MD -MF ${obj}.d ${path} -o ${obj})
  else()
    set(cmd ${CMAKE_CXX_COMPILER} ${DOS_CXXFLAGS} -I${CMAKE_SOURCE_DIR}/src/core -I${CMAKE_SOURCE_DIR}/src/trace
            -I${CMAKE_SOURCE_DIR}/src/dos -MD -MF ${obj}.d -c ${path} -o ${obj})
  endif()
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos-obj
    COMMAND ${cmd}
    DEPENDS ${path}
    DEPFILE ${obj}.d
    COMMENT "DOS: compiling ${name}"
    VERBATIM)
  add_custom_target(dos_obj_${name} DEPENDS ${obj})
endfunction()

# add_dos_program(TARGET FILE.COM source...) links the sources with the DOS
# platform into a .COM and prints its size.
function(add_dos_program TARGET COMFILE)
  set(objects)
  set(object_targets)
  foreach(src ${ARGN})
    dos_object(${src} obj obj_target)
    list(APPEND objects ${obj})
    list(APPEND object_targets ${obj_target})
  endforeach()
  set(elf ${CMAKE_BINARY_DIR}/dos/${TARGET}.elf)
  set(com ${CMAKE_BINARY_DIR}/dos/${COMFILE})
  add_custom_command(OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
    COMMAND ${DOS_LD} -m elf_i386 -T ${DOS_LDSCRIPT} --gc-sections --no-warn-rwx-segments -z noexecstack
            -nostdlib -Map ${elf}.map -o ${elf} ${objects}
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${com}
    COMMAND ${CMAKE_COMMAND} -DFILE=${com} -P ${CMAKE_SOURCE_DIR}/cmake/print-size.cmake
    DEPENDS ${objects} ${DOS_LDSCRIPT}
    COMMENT "DOS: linking ${COMFILE}"
    VERBATIM)
  add_custom_target(${TARGET} ALL DEPENDS ${com})
  add_dependencies(${TARGET} ${object_targets})
  set_property(GLOBAL PROPERTY ${TARGET}_OBJECTS ${objects})
endfunction()

# The bridge itself: the core, the runtime and the control interrupt's entry.
set(DOS_CORE_SOURCES ${CORE_SOURCES} ${DOS_RUNTIME_SOURCES} src/dos/control_isr.S
  src/dos/stacks.S)
list(REMOVE_DUPLICATES DOS_CORE_SOURCES)
# One program per game profile (ZAVIFENN.COM, HASKZAVI.COM, ...): each
# keeps its own row of the profiles only.
set(ZAVI_BRIDGE_PROGRAMS)
foreach(name IN LISTS ZAVI_PROFILES)
  zavi_program_main(${name} main)
  string(TOLOWER ${ZAVI_PROGRAM_${name}} lower)
  add_dos_program(${lower}_com ${ZAVI_PROGRAM_${name}}.COM ${DOS_CORE_SOURCES} src/core/profiles.cpp ${main})
  list(APPEND ZAVI_BRIDGE_PROGRAMS ${lower}_com)
endforeach()

# The resident half must not reach into the start-up half, which the game
# overwrites; only the start-up calls made before the launch may cross.
foreach(program IN LISTS ZAVI_BRIDGE_PROGRAMS)
  get_property(objects GLOBAL PROPERTY ${program}_OBJECTS)
  add_test(NAME resident_half_${program}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check-resident.py
            --allow PrepareRun --allow PrepareLaunch --allow StartArguments
            --allow startArgv --allow "^profile[A-Z]$" ${objects})
  # The stack kept under the game holds the resident path's deepest use
  # twice over, and so does the start-up stack the start-up steps run on.
  add_test(NAME resident_stack_${program}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check-stack.py --margin 2
            --startup PrepareRun --startup PrepareLaunch ${CMAKE_BINARY_DIR}/dos/${program}.elf)
endforeach()

# add_dos_tool(TARGET FILE.COM source...): a DOS program of our own beside
# the bridge (a driver, a stand-in, a test helper), linked with the runtime
# and the helpers those programs share (src/dos/dosprog.h, switches.h).
set(DOS_TOOL_SOURCES src/dos/dos_files.cpp src/dos/dos_memory.cpp src/dos/dos_resident.cpp
  src/dos/dos_timer.cpp
  src/core/switches.cpp)
function(add_dos_tool TARGET COMFILE)
  add_dos_program(${TARGET} ${COMFILE} ${DOS_RUNTIME_SOURCES} ${DOS_TOOL_SOURCES} ${ARGN})
endfunction()
# What users run (the drivers, the stand-ins and the recorder), then the
# helpers only the emulator tests use.
include(${CMAKE_SOURCE_DIR}/src/drivers/drivers.cmake)
include(${CMAKE_SOURCE_DIR}/tools/dos/tools.cmake)
include(${CMAKE_SOURCE_DIR}/tests/dos/tools/tools.cmake)
