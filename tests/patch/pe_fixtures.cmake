# Real PE files for the patch tests and benchmarks: resource-only 32-bit DLLs
# with a given file version, made by the MinGW binutils from one template.
find_program(VELT_PATCH_WINDRES i686-w64-mingw32-windres REQUIRED)
find_program(VELT_PATCH_LD i686-w64-mingw32-ld REQUIRED)
find_program(VELT_PATCH_AS i686-w64-mingw32-as REQUIRED)
set(VELT_PATCH_FIXTURE_SRC ${CMAKE_SOURCE_DIR}/tests/patch/fixtures)

# velt_versioned_dll(<output dir> <name> <major> <minor> <build> <revision>):
# appends the DLL's path to VELT_PATCH_DLLS in the caller's scope.
function(velt_versioned_dll dir name v1 v2 v3 v4)
  set(V1 ${v1})
  set(V2 ${v2})
  set(V3 ${v3})
  set(V4 ${v4})
  file(MAKE_DIRECTORY ${dir})
  configure_file(${VELT_PATCH_FIXTURE_SRC}/versioned.rc.in ${dir}/${name}.rc @ONLY)
  add_custom_command(OUTPUT ${dir}/${name}
    COMMAND ${VELT_PATCH_WINDRES} --preprocessor=cpp -i ${dir}/${name}.rc -o ${dir}/${name}.o
    COMMAND ${VELT_PATCH_LD} --dll -e 0 -s -o ${dir}/${name} ${dir}/${name}.o
    DEPENDS ${dir}/${name}.rc
    COMMENT "Versioned DLL ${name}"
    VERBATIM)
  set(VELT_PATCH_DLLS ${VELT_PATCH_DLLS} ${dir}/${name} PARENT_SCOPE)
endfunction()

# velt_bare_dll(<output dir> <name>): a DLL without a version resource.
function(velt_bare_dll dir name)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${dir}/${name}
    COMMAND ${VELT_PATCH_AS} -o ${dir}/${name}.o ${VELT_PATCH_FIXTURE_SRC}/empty.s
    COMMAND ${VELT_PATCH_LD} --dll -e 0 -s -o ${dir}/${name} ${dir}/${name}.o
    DEPENDS ${VELT_PATCH_FIXTURE_SRC}/empty.s
    COMMENT "DLL without resources ${name}"
    VERBATIM)
  set(VELT_PATCH_DLLS ${VELT_PATCH_DLLS} ${dir}/${name} PARENT_SCOPE)
endfunction()
