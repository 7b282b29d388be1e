velt_fuzz(bmp_fuzz SOURCES bmp_fuzz.cpp LIBS veltimage veltui)
velt_fuzz(jpeg_fuzz SOURCES jpeg_fuzz.cpp LIBS veltimage veltui)
