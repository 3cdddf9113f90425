# The settings: the one store of every value kept between runs, and the model of the update
# controls on the Settings tab.
target_sources(pvapp PRIVATE
    settings/Settings.cpp
    settings/SettingsModel.h
    settings/SettingsModel.cpp
)
