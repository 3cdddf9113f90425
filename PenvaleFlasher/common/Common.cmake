# The corridors every feature shares: the settings store, background work, small text rules, the
# drive's signing key and the server address.

# The production account and update server. PV_SERVER overrides it at run time; until a
# deployment names one, the default stays under a reserved example domain.
set(PV_DEFAULT_SERVER "https://accounts.penvale.example" CACHE STRING
    "Built-in address of the account and update server (HTTPS only)")
if(NOT PV_DEFAULT_SERVER MATCHES "^https://[^/]")
    message(FATAL_ERROR "PV_DEFAULT_SERVER must be an https:// address, not '${PV_DEFAULT_SERVER}'")
endif()

target_sources(pvapp PRIVATE
    common/Settings.cpp
    common/SigningKey.cpp
    common/Text.cpp
    common/Translations.cpp
    common/Workers.cpp
    common/ServerAddress.cpp
)
set_source_files_properties(common/ServerAddress.cpp PROPERTIES
    COMPILE_DEFINITIONS "PV_DEFAULT_SERVER=\"${PV_DEFAULT_SERVER}\"")
