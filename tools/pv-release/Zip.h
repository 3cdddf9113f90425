// Writing a bundle into a zip archive, the bundle's folder at the archive's top.
#pragma once

#include <QString>

namespace Zip {

// Packs folder (its name becomes the top entry) into archive. Error text, or empty on success.
QString packFolder(const QString& folder, const QString& archive);

} // namespace Zip
