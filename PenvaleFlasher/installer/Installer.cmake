# The installer's part of pvapp: disks, the flash procedure's model and its choices.
target_sources(pvapp PRIVATE
    installer/USBDrive.cpp
    installer/DiskScanner.cpp
    installer/BootMode.cpp
    installer/FSChoice.cpp
    installer/FlashModel.h
    installer/FlashModel.cpp
)
