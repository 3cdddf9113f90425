# Everything that asks the operating system for something. The interfaces and what every
# platform shares sit in platform/; PV_PLATFORM picks the folder of one system's sources. A
# second platform is a second folder and a second branch here, and nothing else.
set(PV_PLATFORM "linux" CACHE STRING "The operating system the platform layer is built for")
set_property(CACHE PV_PLATFORM PROPERTY STRINGS linux)

find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
find_package(LibArchive 3.3 REQUIRED)
include(GNUInstallDirs)

# Bulk SHA-256 on its own, without Qt, so that pv-writer and the tools share it with the app.
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
add_library(pvsha256 STATIC platform/Sha256.cpp platform/Sha256Lanes.cpp)
target_include_directories(pvsha256 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# libcrypto is opened when something is first hashed (Sha256.cpp): its headers only.
target_include_directories(pvsha256 PRIVATE ${OPENSSL_INCLUDE_DIR})
target_link_libraries(pvsha256 PUBLIC pvcore PRIVATE ${CMAKE_DL_LIBS})
pv_warnings(pvsha256)

target_sources(pvapp PRIVATE
    platform/ChildProcess.cpp
    platform/Disks.cpp
    platform/FileCalls.cpp
    platform/Files.cpp
    platform/FilesBeneath.cpp
    platform/FileWalk.cpp
    platform/Http.h
    platform/Http.cpp
    platform/MountedVolumes.cpp
    platform/PropertyList.cpp
    platform/PropertyListDisks.cpp
    platform/Resources.cpp
)
# The prefix this build installs into, where a copy that cannot find its resources otherwise
# looks last.
set_property(SOURCE platform/Resources.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    "PV_INSTALLED_RESOURCES=\"${CMAKE_INSTALL_FULL_DATADIR}/penvale-flasher\""
    "PV_INSTALLED_WRITER=\"${CMAKE_INSTALL_FULL_LIBEXECDIR}/penvale-flasher/pv-writer\"")

if(PV_PLATFORM STREQUAL "linux")
    target_sources(pvapp PRIVATE
        platform/linux/BlockDevices.cpp
        platform/linux/DiskReads.cpp
        platform/linux/BundleManifest.cpp
        platform/linux/CloudItems.cpp
        platform/linux/CodeSignature.cpp
        platform/linux/DesktopSession.cpp
        platform/linux/Disks.cpp
        platform/linux/FileCalls.cpp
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
    # libarchive is opened when an archive is first read (Unpack.cpp): its headers only.
    target_include_directories(pvapp PRIVATE ${LibArchive_INCLUDE_DIRS})
    target_link_libraries(pvapp PRIVATE ${CMAKE_DL_LIBS})
else()
    message(FATAL_ERROR "No platform layer for '${PV_PLATFORM}'")
endif()
target_link_libraries(pvapp PUBLIC Qt6::Network Qt6::DBus pvsha256)
