# A download cut at 90 % and resumed within the run, beside the same download
# uncut: the bytes the server sent over the file's size, and the times.
velt_bench(resume_bench SOURCES resume_bench.cpp download_server.cpp LIBS veltupdate veltservers)
add_dependencies(resume_bench wininet)
