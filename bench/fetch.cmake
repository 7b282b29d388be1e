# The banner's fetch jobs: 200 MiB over FTP and HTTP beside curl -o of the
# same files, and the CPU a job takes while its server stays silent.
velt_bench(fetch_bench SOURCES fetch_bench.cpp download_server.cpp LIBS veltinet veltservers)
add_dependencies(fetch_bench wininet)
set_target_properties(fetch_bench PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
