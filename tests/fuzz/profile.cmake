velt_fuzz(profile_fuzz SOURCES profile_fuzz.cpp LIBS veltprofile)
