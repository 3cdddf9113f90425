# The installer's part of pvapp: the flash procedure's model and its choices (the disks it
# writes come from platform/Disks.h).
target_sources(pvapp PRIVATE
    installer/BootMode.cpp
    installer/FSChoice.cpp
    installer/TransferPace.cpp
    installer/FlashModel.h
    installer/FlashModel.cpp
)

# The Install tab and the alerts as message boxes, in the screens' target.
target_sources(pvscreens PRIVATE
    installer/InstallTab.cpp
    installer/MessageBoxAlerts.cpp
)
