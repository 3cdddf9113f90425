# The backup feature's part of pvapp: the engine and its automatic runs, the manifest, the
# cloud-folder and sync checks, the model, the headless modes, and their platform pieces.
target_sources(pvapp PRIVATE
    backup/BackupResult.cpp
    backup/BackupManifest.cpp
    backup/CloudFolders.cpp
    backup/CloudSync.cpp
    backup/BackupCopy.cpp
    backup/BackupLock.cpp
    backup/BackupLeftovers.cpp
    backup/BackupEnvironment.h
    backup/BackupRun.cpp
    backup/AutomaticBackup.h
    backup/AutomaticBackup.cpp
    backup/BackupModel.h
    backup/BackupModel.cpp
    backup/BackupRestore.cpp
    backup/HeadlessBackup.cpp
)

# The Backup tab, in the Widgets target only.
target_sources(pvscreens PRIVATE backup/BackupTab.cpp backup/PutBackDialog.cpp)
