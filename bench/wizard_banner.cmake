# The real wizard on Xvfb, idle on its intro page: with its banner rotating
# cached ads against the same wizard built without the banner; CPU over the
# same stretch and peak RSS of both.
add_executable(wizard_without_banner ${CMAKE_SOURCE_DIR}/app/main.cpp wizard_without_banner.cpp)
target_link_libraries(wizard_without_banner PRIVATE veltapp)
# The framework takes the application's name from the program's file name.
set_target_properties(wizard_without_banner PROPERTIES OUTPUT_NAME VELTPat.exe
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/without-banner
                      BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
velt_bench(wizard_banner_bench SOURCES wizard_banner_bench.cpp LIBS velttestsupport veltservers PkgConfig::XCB)
target_compile_definitions(wizard_banner_bench PRIVATE
  VELT_WIZARD="$<TARGET_FILE:VELTPat.exe>"
  VELT_BARE_WIZARD="$<TARGET_FILE:wizard_without_banner>"
  VELT_REG_TOOL="$<TARGET_FILE:veltreg>"
  VELT_AD_PICTURES="${CMAKE_BINARY_DIR}/ads")
add_dependencies(wizard_banner_bench VELTPat.exe wizard_without_banner veltreg velt_ad_pictures wininet icmp)
