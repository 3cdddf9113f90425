# The account feature's part of pvapp: HTTP through Qt Network, the multi-step flows as QCoro
# tasks, the session token in the desktop's keyring.
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)

target_sources(pvapp PRIVATE
    account/JSON.cpp
    account/SessionTokenStore.cpp
    account/CloudClient.h
    account/CloudClient.cpp
    account/AccountModel.h
    account/AccountModel.cpp
)
target_link_libraries(pvapp
    PUBLIC Qt6::Network QCoro6::Core QCoro6::Network
    PRIVATE Qt6Keychain::Qt6Keychain
)

# The Account tab, in the screens' target.
target_sources(pvscreens PRIVATE account/AccountTab.cpp)
