# The update engine with the real download page fetching a 200 MiB archive,
# beside curl -o of the same file; peak RSS against a bare Qt dialog program.
velt_bench(engine_bench SOURCES engine_bench.cpp download_server.cpp LIBS veltdownloadpage veltservers)
velt_bench(engine_bare_dialog SOURCES engine_bare_dialog.cpp LIBS Qt6::Widgets)
add_dependencies(engine_bench engine_bare_dialog)
# The utility's own file beside the program, as in an installation: the
# engine reads its version from "VELTPat.exe", and without one the module
# search walks the current directory and every PATH entry (10-30 ms a run).
add_dependencies(engine_bench VELTPat.exe)
add_custom_command(TARGET engine_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:VELTPat.exe> $<TARGET_FILE_DIR:engine_bench>/VELTPat.exe)
