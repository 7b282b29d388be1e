velt_fuzz(parse_url_fuzz SOURCES parse_url_fuzz.cpp LIBS veltinetparse)
velt_fuzz(url_splitter_fuzz SOURCES url_splitter_fuzz.cpp LIBS veltinetparse)
