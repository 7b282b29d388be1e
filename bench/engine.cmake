# The update engine with the real download page fetching a 200 MiB archive,
# beside curl -o of the same file; peak RSS against a bare Qt dialog program.
velt_bench(engine_bench SOURCES engine_bench.cpp download_server.cpp LIBS veltdownloadpage veltservers)
velt_bench(engine_bare_dialog SOURCES engine_bare_dialog.cpp LIBS Qt6::Widgets)
add_dependencies(engine_bench engine_bare_dialog)
