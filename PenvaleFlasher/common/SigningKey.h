// Which Ed25519 public keys the application trusts to sign anything: the update key and a
// bundle's team key alike.
#pragma once

#include <QByteArray>

namespace SigningKey {

// False for anything but 32 bytes, and for the fourteen encodings of the points of small order
// (the all-zero placeholder among them). With such a "key" a signature can be made that holds
// for many messages without any private key, so it proves nothing.
bool usable(const QByteArray& publicKey);

} // namespace SigningKey
