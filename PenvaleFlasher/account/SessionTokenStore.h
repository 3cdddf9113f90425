// The session token between runs: one secret item in the desktop's credential store (the
// Secret Service keyring through QtKeychain), and a read-only fallback file token.txt in the
// application-support folder. The token is never printed, logged or shown.
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace SessionTokenStore {

// The stored token, white space trimmed; none when the keyring holds no item and the fallback
// file is missing, unreadable or blank.
QCoro::Task<std::optional<QString>> token();

// A non-empty token replaces the keyring item; none or empty text deletes it. Either way the
// fallback file is deleted. Failures are ignored: the user simply appears signed out later.
QCoro::Task<> setToken(std::optional<QString> token);

// The per-user application-support folder "Penvale", created when missing.
QString supportFolder();

// The fallback file, written by nothing in the application.
QString fallbackTokenFile();

} // namespace SessionTokenStore
