# Small Windows programs for the tests that run programs under Wine, built by
# the MinGW cross compiler when it is installed (gcc-mingw-w64-x86-64). The
# tests find them in VELTPAT_WINE_PROGRAMS and skip without them.
set(VELT_WINE_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/tests/wine)
find_program(VELT_MINGW_GCC x86_64-w64-mingw32-gcc)
set(outputs "")
if(VELT_MINGW_GCC)
  set(src ${CMAKE_SOURCE_DIR}/tests/support/wine_programs)
  file(MAKE_DIRECTORY ${VELT_WINE_PROGRAMS_DIR})
  foreach(program probe:-mconsole game:-mwindows)
    string(REPLACE ":" ";" parts ${program})
    list(GET parts 0 name)
    list(GET parts 1 subsystem)
    add_custom_command(OUTPUT ${VELT_WINE_PROGRAMS_DIR}/${name}.exe
      COMMAND ${VELT_MINGW_GCC} -O2 -s ${subsystem} -o ${VELT_WINE_PROGRAMS_DIR}/${name}.exe ${src}/${name}.c
      DEPENDS ${src}/${name}.c
      COMMENT "Windows test program ${name}.exe"
      VERBATIM)
    list(APPEND outputs ${VELT_WINE_PROGRAMS_DIR}/${name}.exe)
  endforeach()
else()
  message(STATUS "x86_64-w64-mingw32-gcc not found: the tests of Windows programs under Wine will skip")
endif()
add_custom_target(velt_wine_programs DEPENDS ${outputs})
