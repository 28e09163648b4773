# The pieces that make decoding fast: the shared tile cache, the worker pool, direct JPEG 2000
# decoding through OpenJPEG and the resampling kernels. Static, position-independent, hidden,
# so that the component module links them in and exports none of them.
include_guard(GLOBAL)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)

set(vemo_fast_dir ${CMAKE_CURRENT_LIST_DIR})

function(vemo_fast_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${vemo_fast_dir})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

vemo_fast_library(vemo_tiles
  ${vemo_fast_dir}/tiles/tile.cpp
  ${vemo_fast_dir}/tiles/tile_key.cpp
  ${vemo_fast_dir}/tiles/tile_grid.cpp
  ${vemo_fast_dir}/tiles/tile_cache.cpp
  ${vemo_fast_dir}/tiles/shared_cache.cpp)
target_link_libraries(vemo_tiles PUBLIC Threads::Threads)

vemo_fast_library(vemo_pool ${vemo_fast_dir}/pool/work_pool.cpp)
target_link_libraries(vemo_pool PUBLIC Threads::Threads)

vemo_fast_library(vemo_jp2
  ${vemo_fast_dir}/jp2/jp2_stream.cpp
  ${vemo_fast_dir}/jp2/jp2_index.cpp
  ${vemo_fast_dir}/jp2/jp2_session.cpp
  ${vemo_fast_dir}/jp2/jp2_file.cpp
  ${vemo_fast_dir}/jp2/jp2_cells.cpp
  ${vemo_fast_dir}/jp2/jp2_decode.cpp)
target_link_libraries(vemo_jp2 PUBLIC vemo_tiles PkgConfig::OPENJP2)

vemo_fast_library(vemo_resample
  ${vemo_fast_dir}/resample/mosaic.cpp
  ${vemo_fast_dir}/resample/axis_map.cpp
  ${vemo_fast_dir}/resample/resample.cpp
  ${vemo_fast_dir}/resample/nearest_kernel.cpp
  ${vemo_fast_dir}/resample/bilinear_kernel.cpp
  ${vemo_fast_dir}/resample/area_kernel.cpp)
target_link_libraries(vemo_resample PUBLIC vemo_tiles)
# The kernels' row loops vectorise at -O3 (GCC's -O2 vectorises only the cheapest loops).
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_options(vemo_resample PRIVATE -O3)
endif()
