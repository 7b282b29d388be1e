# Applying a patch of a thousand files against cp -r of the same files, and
# exploding an mkpatch archive against unzip of the same zip.
include(${CMAKE_SOURCE_DIR}/tests/patch/pe_fixtures.cmake)
set(VELT_PATCH_DLLS "")
set(patch_bench_fixtures ${CMAKE_BINARY_DIR}/bench/patch_fixtures)
velt_versioned_dll(${patch_bench_fixtures} old.dll 1 0 0 2)
velt_versioned_dll(${patch_bench_fixtures} new.dll 1 0 0 3)
add_custom_target(patch_bench_fixtures DEPENDS ${VELT_PATCH_DLLS})

velt_bench(patch_bench SOURCES patch_bench.cpp LIBS veltpatch)
target_compile_definitions(patch_bench PRIVATE
  VELT_PATCH_BENCH_FIXTURES="${patch_bench_fixtures}"
  VELT_PATCH_BENCH_BIN="${CMAKE_BINARY_DIR}/bin")
add_dependencies(patch_bench patch_bench_fixtures veltcmd)
