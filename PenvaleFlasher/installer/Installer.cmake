# The installer's part of pvapp: disks, the flash procedure's model, and the platform's disks
# and resource folder.
include(GNUInstallDirs)

target_sources(pvapp PRIVATE
    installer/USBDrive.cpp
    installer/DiskScanner.cpp
    installer/BootMode.cpp
    installer/FSChoice.cpp
    installer/FlashModel.h
    installer/FlashModel.cpp
    platform/PropertyList.cpp
    platform/Resources.cpp
    platform/linux/BlockDevices.cpp
    platform/linux/Disks.cpp
)
set_source_files_properties(platform/Resources.cpp PROPERTIES COMPILE_DEFINITIONS
    "PV_INSTALLED_RESOURCES=\"${CMAKE_INSTALL_FULL_DATADIR}/penvale-flasher\"")
