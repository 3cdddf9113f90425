// The network as the window reaches it: the update module (penvale-flasher-update.so, which has
// the network for its command anyway) hands out the few calls through which the window's models
// reach everything that speaks to a server or the keyring. The desktop module defines these
// functions itself (DesktopNetwork.cpp) as calls through this table, so that neither Qt Network
// nor the keyring is loaded before the window is on the screen, and then only when a model first
// sends something. Everywhere else (the update module, tests) the functions are the real ones.
#pragma once

#include "account/CloudClient.h"
#include "account/SessionTokenStore.h"
#include "platform/Http.h"
#include "update/Updater.h"

struct NetworkCalls {
    decltype(&Http::newManager) newManager;
    decltype(&CloudClient::create) cloudClient;
    decltype(&SessionTokenStore::setToken) setToken;
    decltype(&Updater::check) check;
    decltype(&Updater::download) download;
};

// What the update module exports beside its command.
extern "C" const NetworkCalls* pv_network_calls();
