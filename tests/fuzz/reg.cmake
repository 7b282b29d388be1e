# The REGEDIT4 reader and writer, without the database.
velt_fuzz(reg_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/reg_fuzz.cpp LIBS veltregfile)
# The importer into the registry database, all or nothing.
velt_fuzz(reg_import_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/reg_import_fuzz.cpp LIBS veltregistry)
