# Patch instruction files and their path checks: the pure parts of the patch
# driver go straight into the target.
velt_fuzz(instruction_fuzz SOURCES instruction_fuzz.cpp ${CMAKE_SOURCE_DIR}/patch/entry_path.cpp
          ${CMAKE_SOURCE_DIR}/patch/instruction_file.cpp LIBS veltprofileparse)
