# Where a [Run] command's program name ends: the text rules alone, with a
# made-up answer to which names exist.
velt_fuzz(program_split_fuzz SOURCES program_split_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/platform/process/command_resolution.cpp)
