# One warning policy for every target of the project: pv_warnings(target).
function(pv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(PV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
