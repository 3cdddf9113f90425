# A Penvale drive as the application sees it: the opened drive, its errors, the volume list.
target_sources(pvapp PRIVATE
    drives/PvError.cpp
    drives/Drive.cpp
    drives/Volumes.cpp
)
