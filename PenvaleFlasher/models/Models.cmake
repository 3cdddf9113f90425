# The base of every model and the drive choice the drive-showing models share.
target_sources(pvapp PRIVATE
    models/ObservableModel.h
    models/DriveChoice.cpp
)
