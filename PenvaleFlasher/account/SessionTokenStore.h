// The session token between runs: one secret item in the desktop's credential store (the
// Secret Service keyring through QtKeychain), and a read-only fallback file token.txt in the
// application-support folder. Where the keyring is missing or refuses the item, the token is
// kept in this process's memory for the rest of the run, and never written anywhere else. The
// token is never printed, logged or shown.
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace SessionTokenStore {

// The token of this run when only memory holds one; else the stored token, white space trimmed;
// none when the keyring holds no item and the fallback file is missing, unreadable or blank.
QCoro::Task<std::optional<QString>> token();

// A non-empty token replaces the keyring item, or is held in memory when the keyring will not
// take it; none or empty text deletes both. Either way the fallback file is deleted. True when
// the session outlasts this run (or there is none to keep).
QCoro::Task<bool> setToken(std::optional<QString> token);

// The per-user application-support folder "Penvale", created when missing.
QString supportFolder();

// The fallback file, written by nothing in the application.
QString fallbackTokenFile();

} // namespace SessionTokenStore
