// Linux: the bundle's own signature file (see BundleManifest.h), checked with the core's
// Ed25519 verifier.
#include "platform/CodeSignature.h"

#include "common/SigningKey.h"
#include "platform/linux/BundleManifest.h"
#include "pv_core.h"

namespace Platform {

bool codeSignatureValid(const QString& bundle) {
    const auto found = BundleManifest::read(bundle);
    if (!found || !SigningKey::usable(found->publicKey)) return false;
    const QByteArray digest = BundleManifest::digest(found->manifest);
    if (pv_ed25519_verify(digest.constData(), size_t(digest.size()),
                          reinterpret_cast<const uint8_t*>(found->signature.constData()),
                          reinterpret_cast<const uint8_t*>(found->publicKey.constData())) != 1)
        return false;
    // The signed manifest must be the bundle as it is now: same entries, modes and contents,
    // and nothing more.
    return BundleManifest::describe(bundle, found->publicKey) == found->manifest;
}

QString signingTeam(const QString& bundle) {
    const auto found = BundleManifest::read(bundle);
    return found ? BundleManifest::team(found->publicKey) : QString();
}

} // namespace Platform
