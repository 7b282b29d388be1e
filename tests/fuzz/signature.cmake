velt_fuzz(signature_fuzz SOURCES signature_fuzz.cpp LIBS veltsignature)
