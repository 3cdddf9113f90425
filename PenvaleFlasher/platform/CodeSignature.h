// The code signature of an application bundle: who signed it, and whether it is intact.
#pragma once

#include <QString>

namespace Platform {

// True only when the bundle's signature verifies and the bundle holds exactly what it lists.
bool codeSignatureValid(const QString& bundle);

// The identifier of the team that signed the bundle; empty for an unsigned bundle.
QString signingTeam(const QString& bundle);

} // namespace Platform
