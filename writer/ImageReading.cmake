# pvwriter_image: reading a gzip system image (both inflate engines, the total size), apart from
# the rest of the writer so that the fuzz build can take it alone. Included by writer/ and fuzz/.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ISAL IMPORTED_TARGET libisal)

set(pv_writer_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(pvwriter_image STATIC
    ${pv_writer_dir}/Inflater.cpp
    ${pv_writer_dir}/InflaterZlib.cpp
    ${pv_writer_dir}/TotalSize.cpp
)
target_include_directories(pvwriter_image PUBLIC ${pv_writer_dir})
target_link_libraries(pvwriter_image PUBLIC ZLIB::ZLIB)
if(ISAL_FOUND)
    # ISA-L inflates several times faster than zlib; zlib stays as the fallback.
    target_sources(pvwriter_image PRIVATE ${pv_writer_dir}/InflaterIsal.cpp)
    target_link_libraries(pvwriter_image PUBLIC PkgConfig::ISAL)
else()
    message(STATUS "pv-writer: ISA-L not found, inflating with zlib")
    target_sources(pvwriter_image PRIVATE ${pv_writer_dir}/InflaterNoIsal.cpp)
endif()
pv_warnings(pvwriter_image)
