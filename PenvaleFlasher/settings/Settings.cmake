# The model of the update controls in pvapp; the Settings tab, the update banner above the tabs and
# the release notes it opens in the Widgets target.
target_sources(pvapp PRIVATE
    settings/SettingsModel.h
    settings/SettingsModel.cpp
)

target_sources(pvscreens PRIVATE
    settings/SettingsTab.cpp
    settings/UpdateBanner.cpp
    settings/UpdateNotes.cpp
)
