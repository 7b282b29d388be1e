# Writes a C++ source that holds the bytes of INPUT as
#   namespace velt { extern const char SYMBOL[]; extern const unsigned SYMBOL##Size; }
# Run with cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P embed_file.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "(................................)" "\\1\n    " hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.\n"
"namespace velt {\n"
"extern const char ${SYMBOL}[];\n"
"extern const unsigned ${SYMBOL}Size;\n"
"const char ${SYMBOL}[] = {\n    ${bytes}'\\0'};\n"
"const unsigned ${SYMBOL}Size = ${size};\n"
"}  // namespace velt\n")
