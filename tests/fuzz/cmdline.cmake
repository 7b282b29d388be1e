# The command-line grammar is a pure function: its source goes straight into
# the target, without the application's libraries.
velt_fuzz(cmdline_fuzz SOURCES cmdline_fuzz.cpp ${CMAKE_SOURCE_DIR}/app/command_line.cpp)
