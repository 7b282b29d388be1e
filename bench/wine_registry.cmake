# A Wine prefix's registry: opening a fresh wineboot prefix to the first
# query, and one query, beside `wine reg query` of the same value.
velt_bench(wine_registry_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wine_registry_bench.cpp LIBS veltregistry)
