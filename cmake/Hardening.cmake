# The distribution's hardening for every target of a build that may ship: position-independent
# executables, stack protector, fortified libc calls, read-only relocations bound at start-up
# and control-flow protection where the processor has it. Sanitizer builds (the asan and fuzz
# presets) never ship, and their run-time checks clash with fortified calls, so they get none.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
endif()

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
check_cxx_compiler_flag(-fcf-protection pv_has_cf_protection)
if(pv_has_cf_protection)
    add_compile_options(-fcf-protection)
endif()

# Level 3 checks sizes only known at run time too, where the compiler can tell them. Both
# levels need optimisation, so a Debug build goes without.
check_cxx_source_compiles("
    int main(int argc, char**) { char b[8]; return int(__builtin_dynamic_object_size(b + argc, 0)); }"
    pv_has_dynamic_object_size)
if(pv_has_dynamic_object_size)
    set(pv_fortify 3)
else()
    set(pv_fortify 2)
endif()
add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${pv_fortify}>")

add_link_options(LINKER:-z,relro LINKER:-z,now)
