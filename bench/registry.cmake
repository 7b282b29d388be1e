# The registry on registry.db: reads as the product search and the settings
# make them, and writes as the banner's use records make them.
velt_bench(registry_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_bench.cpp LIBS veltregistry)
