// Where the application's resources are: the privileged writer (pv-writer) and the folder
// images/ with the system images. A bundle and the build tree keep both in one folder; an
// installed copy keeps the images in PREFIX/share/penvale-flasher and the writer, which runs as
// root, in PREFIX/libexec/penvale-flasher.
#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The first folder that exists of: PV_RESOURCES; those of resourceFolderFor() for the folder of
// the executable; the share folder of the prefix this build was configured for. None when there
// is none.
std::optional<QString> resourceFolder();

// The first folder that exists of: given (when not empty); resources/ beside executableFolder
// (a bundle's bin/, or the build tree's PenvaleFlasher/); share/penvale-flasher beside it (an
// installed copy, wherever its prefix is).
std::optional<QString> resourceFolderFor(const QString& given, const QString& executableFolder);

// The writer that goes with the resources in folder: for an installed share folder, the one in
// the libexec folder of the same prefix when it is there; otherwise pv-writer inside folder
// (which may be missing: the caller says so).
QString writerPath(const QString& folder);

// The folder holding the hicolor icon theme with the application's icon (org.penvale.flasher)
// that goes with the resources in folder: icons/ inside it (the build tree), or the icons/ beside
// an installed share folder. None when neither has the icon; an icon theme search path.
std::optional<QString> iconThemeFolder(const QString& folder);

// The folder of the running executable; empty when it cannot be told.
QString executableFolder();

// The file of a module (a part of the program loaded only for the modes that need it), named
// file: beside the executable (the build tree, a bundle's bin/), else in lib/penvale-flasher
// beside its bin/ (an installed copy, any prefix). None when neither is there.
std::optional<QString> moduleFileFor(const QString& file, const QString& executableFolder);

} // namespace Platform
