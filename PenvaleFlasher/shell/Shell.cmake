# The shell: the process entry and its dispatch and the application object that creates every
# model once (pvshell, no screens), then the desktop side that needs the screens: the window, the
# screenshot mode and the frame they draw (pvdesktop). It stands above the domain library;
# nothing in pvapp includes a shell header.
add_library(pvshell STATIC
    shell/Entry.cpp
    shell/Application.cpp
    shell/StartupThread.cpp
)
target_link_libraries(pvshell PUBLIC pvapp)
set_target_properties(pvshell PROPERTIES AUTOMOC ON)
pv_warnings(pvshell)

add_library(pvdesktop STATIC
    shell/Tabs.cpp
    shell/MainWindow.cpp
    shell/PenvaleFlasherApp.cpp
    shell/WindowFrame.cpp
    shell/Shots.cpp
    shell/DesktopPresence.cpp
)
target_link_libraries(pvdesktop PUBLIC pvshell pvscreens PRIVATE Qt6::DBus)
set_target_properties(pvdesktop PROPERTIES AUTOMOC ON)
pv_warnings(pvdesktop)

# The executable is a launcher that links the C library alone (shell/Launcher.cpp): it loads the
# entry module, which runs the headless modes on Qt Core and loads the modules of the modes that
# need more (shell/Modules.h). Each module is whole in itself: nothing left undefined, and nothing
# shown but its entry point, so its own calls are bound inside it; and since the executable
# brings no libraries of its own, a module's libraries are bound against each other first.
add_executable(PenvaleFlasher shell/Launcher.cpp)
target_link_libraries(PenvaleFlasher PRIVATE ${CMAKE_DL_LIBS})
target_link_options(PenvaleFlasher PRIVATE LINKER:--as-needed)
target_sources(pvshell PRIVATE shell/Modules.cpp)
pv_warnings(PenvaleFlasher)

# Linked into modules, so position-independent.
set_target_properties(pvcore pvsha256 pvapp pvshell pvscreens pvdesktop PROPERTIES
    POSITION_INDEPENDENT_CODE ON)

include(GNUInstallDirs)
install(TARGETS PenvaleFlasher DESTINATION ${CMAKE_INSTALL_BINDIR})

# pv_module(NAME SOURCE LIBRARY...): penvale-flasher-NAME.so beside the executable, installed
# in lib/penvale-flasher; building the executable builds it.
function(pv_module name source)
    set(target penvale-flasher-${name})
    add_library(${target} MODULE ${source})
    target_link_libraries(${target} PRIVATE ${ARGN})
    target_link_options(${target} PRIVATE LINKER:-z,defs LINKER:--as-needed
                        LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/shell/module.map)
    set_target_properties(${target} PROPERTIES PREFIX ""
                          LIBRARY_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:PenvaleFlasher>
                          LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shell/module.map)
    pv_warnings(${target})
    add_dependencies(PenvaleFlasher ${target})
    # Loaded, never run: no execute bit.
    install(TARGETS ${target} DESTINATION lib/penvale-flasher
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

pv_module(entry shell/EntryModule.cpp pvshell)
pv_module(desktop shell/DesktopModule.cpp pvdesktop)
# The window reaches the network through the update module (shell/NetworkCalls.h): its own
# definitions of those calls come before the libraries, so none of the network code is pulled
# in and, linked as needed, the module loads neither Qt Network nor the keyring.
target_sources(penvale-flasher-desktop PRIVATE shell/DesktopNetwork.cpp)
# The undefined-behaviour sanitizer's dynamic type check makes the models that hold a CloudClient
# name its type information, which lives beside its network code, and so would link that code
# into the module beside the definitions above. Those models go without the check; the tests that
# build CloudClients still have it.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
    set_source_files_properties(account/AccountModel.cpp stats/StatsModelPublish.cpp
                                PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()
# Fontconfig is Qt's font database on Linux; the module reads its configuration ahead of it.
find_package(Fontconfig REQUIRED)
target_link_libraries(penvale-flasher-desktop PRIVATE Fontconfig::Fontconfig)
pv_module(update shell/UpdateModule.cpp pvshell)
