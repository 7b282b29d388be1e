velt_fuzz(ftp_listing_fuzz SOURCES ftp_listing_fuzz.cpp ${CMAKE_SOURCE_DIR}/update/server_names.cpp LIBS veltnetparse)
