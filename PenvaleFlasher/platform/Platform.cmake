# Everything that asks the operating system for something. The interfaces and what every
# platform shares sit in platform/; PV_PLATFORM picks the folder of one system's sources. A
# second platform is a second folder and a second branch here, and nothing else.
set(PV_PLATFORM "linux" CACHE STRING "The operating system the platform layer is built for")
set_property(CACHE PV_PLATFORM PROPERTY STRINGS linux)

find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
find_package(LibArchive 3.3 REQUIRED)
include(GNUInstallDirs)

target_sources(pvapp PRIVATE
    platform/ChildProcess.cpp
    platform/Disks.cpp
    platform/Files.cpp
    platform/FileWalk.cpp
    platform/Http.h
    platform/MountedVolumes.cpp
    platform/PropertyList.cpp
    platform/PropertyListDisks.cpp
    platform/Resources.cpp
)
set_source_files_properties(platform/Resources.cpp PROPERTIES COMPILE_DEFINITIONS
    "PV_INSTALLED_RESOURCES=\"${CMAKE_INSTALL_FULL_DATADIR}/penvale-flasher\"")

if(PV_PLATFORM STREQUAL "linux")
    target_sources(pvapp PRIVATE
        platform/linux/BlockDevices.cpp
        platform/linux/BundleManifest.cpp
        platform/linux/CloudItems.cpp
        platform/linux/CodeSignature.cpp
        platform/linux/DesktopSession.cpp
        platform/linux/Disks.cpp
        platform/linux/FolderWatch.cpp
        platform/linux/MountTable.cpp
        platform/linux/ProcessNames.cpp
        platform/linux/Reveal.cpp
        platform/linux/RunningApplications.cpp
        platform/linux/SelfUpdate.cpp
        platform/linux/Storage.cpp
        platform/linux/SystemVolumes.cpp
        platform/linux/Unpack.cpp
    )
    target_link_libraries(pvapp PRIVATE LibArchive::LibArchive)
else()
    message(FATAL_ERROR "No platform layer for '${PV_PLATFORM}'")
endif()
target_link_libraries(pvapp PUBLIC Qt6::Network Qt6::DBus)
