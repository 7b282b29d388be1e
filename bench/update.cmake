# The update session's download of a 200 MiB file from vsftpd on loopback
# (pyftpdlib where vsftpd cannot run), beside curl -o of the same file, and
# the cost of the session's 512-byte reads.
velt_bench(update_bench SOURCES update_bench.cpp download_server.cpp LIBS veltupdate veltservers)
