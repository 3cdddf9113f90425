// The manifest of one backup folder: for every copy, its SHA-256, the drive file's size and
// time when it was copied, and when the copy was last proven. Beside it lies the lost-files log,
// which is only ever appended to.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

struct BackupEntry {
    QString rel; // path below the drive root, "/" between components
    QString sha; // 64 lower-case hex digits
    int64_t size = 0;
    int64_t mtime = 0;    // whole seconds since 1970
    int64_t verified = 0; // whole seconds since 1970

    bool operator==(const BackupEntry&) const = default;
};

class BackupManifest {
public:
    static inline const QString fileName = QStringLiteral(".penvale-backup");
    static inline const QString lostFileName = QStringLiteral(".penvale-backup-lost.txt");
    static inline const QString header =
        QStringLiteral("# Penvale backup manifest v1 - sha256, size, modified, verified, path");

    // Reads FOLDER/.penvale-backup; a missing, unreadable or non-UTF-8 file gives no entries.
    explicit BackupManifest(const QString& folder);

    const QString& path() const { return path_; }

    // Keyed by rel. A QMap keeps the order stable from one run to the next.
    QMap<QString, BackupEntry> entries;

    // Writes the whole manifest atomically, so a reader never sees half of one. Failure is
    // ignored: the run's result carries what matters to the user.
    void save() const;

    // At most n entries, those proven longest ago first (stable among equal times).
    QList<BackupEntry> stalest(qsizetype n) const;

    // Appends "yyyy-MM-dd HH:mm<TAB>rel" to the lost-files log, creating it when missing. The
    // log is never truncated or rewritten: if it cannot be opened for appending it is left as
    // it is.
    void recordLost(const QString& rel) const;

    // The manifest's text as save() writes it.
    QByteArray serialized() const;
    // Entries read from a manifest's text.
    static QMap<QString, BackupEntry> parse(const QString& text);
    // The same from the manifest file's bytes (none when they are not UTF-8), large ones on
    // several threads.
    static QMap<QString, BackupEntry> parseInSlices(const QByteArray& bytes);

private:
    QString path_;
};
