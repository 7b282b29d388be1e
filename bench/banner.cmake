# The banner: a rotation tick for a 484 x 67 JPEG beside a plain decode, the
# CPU of an idle rotating banner over 60 s, the peak RSS with and without it, and
# what two large JPEG ads shown a tick each leave of the window thread.
velt_bench(banner_bench SOURCES banner_bench.cpp LIBS veltbanner veltprogramresources veltservers)
add_dependencies(banner_bench velt_ad_pictures wininet icmp)
set_target_properties(banner_bench PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
