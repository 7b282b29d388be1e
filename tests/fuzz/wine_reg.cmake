# Wine's registry files read and written again, without files or a server.
velt_fuzz(wine_reg_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/wine_reg_fuzz.cpp LIBS veltwinereg)
