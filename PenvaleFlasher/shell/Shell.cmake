# The shell: the process entry and its dispatch and the application object that creates every
# model once (pvshell, no screens), then the desktop side that needs the screens: the window, the
# screenshot mode and the frame they draw (pvdesktop). It stands above the domain library;
# nothing in pvapp includes a shell header.
add_library(pvshell STATIC
    shell/Entry.cpp
    shell/Application.cpp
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
target_link_libraries(pvdesktop PUBLIC pvshell pvscreens)
set_target_properties(pvdesktop PROPERTIES AUTOMOC ON)
pv_warnings(pvdesktop)

# The executable adds the two modes that need the screens to the entry's table.
add_executable(PenvaleFlasher shell/main.cpp)
target_link_libraries(PenvaleFlasher PRIVATE pvdesktop)
pv_warnings(PenvaleFlasher)

include(GNUInstallDirs)
install(TARGETS PenvaleFlasher DESTINATION ${CMAKE_INSTALL_BINDIR})
