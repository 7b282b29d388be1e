velt_fuzz(pe_version_fuzz SOURCES pe_version_fuzz.cpp LIBS veltversion)
