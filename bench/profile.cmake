# Profile files: random reads through the cache, and our parse beside
# Debian's libinih on the same 1 MiB file.
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
velt_bench(profile_bench SOURCES profile_bench.cpp LIBS veltprofile PkgConfig::INIH)
