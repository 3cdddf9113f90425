# The account feature's part of pvapp: HTTP through Qt Network, the multi-step flows as QCoro
# tasks, the session token in the desktop's keyring, and the built-in server address.
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)

# The production account and update server. PV_SERVER overrides it at run time; until a
# deployment names one, the default stays under a reserved example domain.
set(PV_DEFAULT_SERVER "https://accounts.penvale.example" CACHE STRING
    "Built-in address of the account and update server (HTTPS only)")
if(NOT PV_DEFAULT_SERVER MATCHES "^https://[^/]")
    message(FATAL_ERROR "PV_DEFAULT_SERVER must be an https:// address, not '${PV_DEFAULT_SERVER}'")
endif()

target_sources(pvapp PRIVATE
    account/JSON.cpp
    account/SessionTokenStore.cpp
    account/CloudClient.h
    account/CloudClient.cpp
    account/AccountModel.h
    account/AccountModel.cpp
    stats/StatsModelPublish.cpp
)
target_link_libraries(pvapp
    PUBLIC Qt6::Network QCoro6::Core QCoro6::Network
    PRIVATE Qt6Keychain::Qt6Keychain
)
set_source_files_properties(account/CloudClient.cpp PROPERTIES
    COMPILE_DEFINITIONS "PV_DEFAULT_SERVER=\"${PV_DEFAULT_SERVER}\"")

# The Account tab, in the screens' target.
target_sources(pvscreens PRIVATE account/AccountTab.cpp)
