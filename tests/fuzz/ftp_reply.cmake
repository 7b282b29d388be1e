velt_fuzz(ftp_reply_fuzz SOURCES ftp_reply_fuzz.cpp LIBS veltnetparse)
