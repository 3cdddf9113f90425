# The self-update's part of pvapp: the check, the download and its verification, replacing the
# bundle (its unpacking and signature check are in the platform layer), and the built-in update
# key.
find_package(QCoro6 REQUIRED COMPONENTS Core Network)

# The Ed25519 public key every release must be signed with (64 hex digits). A build without a
# release key carries the placeholder of zeros, which verifies nothing; PV_UPDATE_PUBKEY
# overrides it at run time.
set(PV_UPDATE_PUBKEY "0000000000000000000000000000000000000000000000000000000000000000"
    CACHE STRING "Built-in update public key (64 hex digits)")
if(NOT PV_UPDATE_PUBKEY MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "PV_UPDATE_PUBKEY must be 64 hex digits, not '${PV_UPDATE_PUBKEY}'")
endif()
string(LENGTH "${PV_UPDATE_PUBKEY}" pv_update_key_length)
if(NOT pv_update_key_length EQUAL 64)
    message(FATAL_ERROR "PV_UPDATE_PUBKEY must be 64 hex digits, not ${pv_update_key_length}")
endif()

target_sources(pvapp PRIVATE
    update/UpdateMessage.cpp
    update/Version.cpp
    update/UpdateCheck.cpp
    update/UpdateCommand.cpp
    update/Download.h
    update/Download.cpp
    update/Install.cpp
    update/Schedule.cpp
)
target_link_libraries(pvapp PUBLIC QCoro6::Core QCoro6::Network)
set_source_files_properties(update/Download.cpp PROPERTIES
    COMPILE_DEFINITIONS "PV_BUILTIN_UPDATE_PUBKEY=\"${PV_UPDATE_PUBKEY}\"")
