# The installer's part of pvapp: the flash procedure's model and its choices (the disks it
# writes come from platform/Disks.h).
target_sources(pvapp PRIVATE
    installer/BootMode.cpp
    installer/FSChoice.cpp
    installer/FlashModel.h
    installer/FlashModel.cpp
)
