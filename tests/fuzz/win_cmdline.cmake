# Windows command-line splitting and quoting: [Run] lines of a patch arrive
# from the update server.
velt_fuzz(win_cmdline_fuzz SOURCES win_cmdline_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/process/command_line.cpp
          LIBS veltcore)
