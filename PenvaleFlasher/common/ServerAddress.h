// The address of the account and update server, which the account flows and the update check
// share.
#pragma once

#include <QString>

// PV_SERVER when it is set, even to empty text; else the built-in HTTPS address. Every "/" is
// removed from both ends, so paths beginning with "/" are appended directly.
QString serverAddress();
