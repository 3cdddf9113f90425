# The settings: the one store of every value kept between runs, and the model of the update
# controls on the Settings tab.
target_sources(pvapp PRIVATE
    settings/Settings.cpp
    settings/SettingsModel.h
    settings/SettingsModel.cpp
)

# The Settings tab and the folder picker it asks, in the Widgets target only.
target_sources(pvscreens PRIVATE
    settings/SettingsTab.cpp
    widgets/FolderPicker.cpp
)
