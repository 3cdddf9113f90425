# The shell: the process entry and its dispatch, the application object that creates every
# model once, and (with the screens) the window and the screenshot mode. It stands above the
# domain library; nothing in pvapp includes a shell header.
add_library(pvshell STATIC
    shell/Entry.cpp
    shell/Application.cpp
)
target_link_libraries(pvshell PUBLIC pvapp)
set_target_properties(pvshell PROPERTIES AUTOMOC ON)
pv_warnings(pvshell)

add_executable(PenvaleFlasher shell/main.cpp)
target_link_libraries(PenvaleFlasher PRIVATE pvshell)
pv_warnings(PenvaleFlasher)

include(GNUInstallDirs)
install(TARGETS PenvaleFlasher DESTINATION ${CMAKE_INSTALL_BINDIR})
