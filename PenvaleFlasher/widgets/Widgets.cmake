# The pieces the screens share, in the Widgets target only.
target_sources(pvscreens PRIVATE
    widgets/Style.cpp
    widgets/DrivePicker.cpp
    widgets/DriveRow.cpp
    widgets/PathLabel.cpp
    widgets/FittedLabel.cpp
    widgets/FolderPicker.cpp
    widgets/FocusRing.cpp
    widgets/FittedPicker.cpp
)
