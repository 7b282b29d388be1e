# Start-up of the utility to its first window beside a Qt hello-world, both
# on one Xvfb.
velt_bench(startup_hello SOURCES startup_hello.cpp LIBS Qt6::Widgets)
velt_bench(startup_bench SOURCES startup_bench.cpp LIBS velttestsupport PkgConfig::XCB)
target_compile_definitions(startup_bench PRIVATE
  VELT_STARTUP_HELLO="$<TARGET_FILE:startup_hello>"
  VELT_STARTUP_UTILITY="$<TARGET_FILE:VELTPat.exe>")
add_dependencies(startup_bench startup_hello VELTPat.exe)
