// Reading single members out of the account server's answers.
#pragma once

#include <QString>

namespace JSON {

// The value of the first member called name, or empty text. A plain text scan written for the
// server's flat answers, not a JSON parser: the quoted name is found wherever it first occurs
// (even inside an earlier string), a string value keeps the character after each backslash as
// it is, and a bare value runs to the next ",", "}" or "]" with spaces and tabs trimmed.
QString field(const QString& json, const QString& name);

} // namespace JSON
