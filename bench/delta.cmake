# A delta archive of a 100 MiB data file with 1 % of its bytes changed, its
# size against the full archive's, and the rebuild against zstd -d --patch-from.
velt_bench(delta_bench SOURCES delta_bench.cpp LIBS veltpatch)
target_compile_definitions(delta_bench PRIVATE VELT_DELTA_BENCH_BIN="${CMAKE_BINARY_DIR}/bin")
add_dependencies(delta_bench veltdelta veltkey veltcmd)
