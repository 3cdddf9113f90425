// The manifest of one backup folder: for every copy, its SHA-256, the drive file's size and
// time when it was copied, and when the copy was last proven. Beside it lies the lost-files log,
// which is only ever appended to.
#pragma once

#include "platform/Files.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // Beyond this the file is no manifest of ours: a million copies take a tenth of it.
    static constexpr int64_t sizeLimit = int64_t(256) << 20;

    // Reads FOLDER/.penvale-backup; a missing, unreadable or non-UTF-8 file gives no entries.
    // A line whose path could lead out of the folder is dropped (and counted).
    explicit BackupManifest(const QString& folder);
    // The same for the folder open at folderFd (a descriptor of its own is kept): every file
    // beside the manifest is then reached through it, never through a link at the folder's path.
    BackupManifest(const QString& folder, int folderFd);

    const QString& path() const { return path_; }

    // Something is at the manifest's name that could not be read as one: not a regular file,
    // larger than sizeLimit, not UTF-8, or a read that failed.
    bool damaged() const { return damaged_; }
    // Lines dropped when read because their path was not a plain path below the folder.
    qsizetype droppedLines() const { return dropped_; }

    // Moves a damaged manifest out of the way, to .penvale-backup.damaged (or .damaged.2, .3 ...
    // when that exists), so that a new one can be saved without losing it. Returns the name it
    // now has; empty when it could not be moved.
    QString keepDamagedAside();

    // Keyed by rel. A QMap keeps the order stable from one run to the next.
    QMap<QString, BackupEntry> entries;

    // Writes the whole manifest atomically, so a reader never sees half of one. Failure is
    // ignored: the run's result carries what matters to the user.
    void save() const;

    // At most n entries, those proven longest ago first (stable among equal times). A proof
    // later than now (a clock that was ahead) counts as the oldest of all.
    QList<BackupEntry> stalest(qsizetype n, int64_t now = currentSeconds()) const;
    // When a proof at verified counts as made, for choosing the stalest at now.
    static int64_t provenAt(int64_t verified, int64_t now) {
        return verified > now ? std::numeric_limits<int64_t>::min() : verified;
    }

    // Appends "yyyy-MM-dd HH:mm<TAB>rel" for each of rels to the lost-files log, in one write
    // flushed once, creating the log when missing. The log is never truncated or rewritten. When
    // something that is no regular file stands at its name (a link, a FIFO, a folder), that is
    // kept aside as a damaged manifest is and a new log started: returns the name it now has,
    // else empty.
    QString recordLost(const QStringList& rels) const { return recordLost(folder_->get(), rels); }
    QString recordLost(const QString& rel) const { return recordLost(QStringList{rel}); }
    // The same for the folder open at folderFd.
    static QString recordLost(int folderFd, const QStringList& rels);
    // keepDamagedAside() for the folder open at folderFd.
    static QString keepDamagedAside(int folderFd) { return keepAside(folderFd, fileName); }

    // The manifest's text as save() writes it.
    QByteArray serialized() const;
    // Entries read from a manifest's text; *dropped (when given) grows by the lines whose path
    // is refused.
    static QMap<QString, BackupEntry> parse(const QString& text, qsizetype* dropped = nullptr);

    // A path relative to the folder that stays inside it: not empty, not absolute, no empty,
    // "." or ".." component, no NUL.
    static bool plainPath(QStringView rel);

    static int64_t currentSeconds();

private:
    void load();
    void read(int fd);
    // Renames the file name in the folder to name.damaged (or .damaged.2 ...), never over one.
    static QString keepAside(int folderFd, const QString& name);

    QString path_;
    std::shared_ptr<Platform::Fd> folder_;
    bool damaged_ = false;
    qsizetype dropped_ = 0;
};

// One entry as a manifest line spells it. A reader's line views the reader's buffer and lasts
// until its next line.
struct ManifestLine {
    QByteArrayView sha, rel;
    int64_t size = 0, mtime = 0, verified = 0;
};

// The entry on one line of a manifest's text (without its "\n"): none for a comment, a line of
// fewer than five fields, or a path that is not plain (then *refused is set).
std::optional<ManifestLine> parseManifestLine(QByteArrayView line, bool* refused);
// The line of an entry, "\n" included, added to text.
void appendManifestLine(QByteArray& text, const ManifestLine& line);

// The entries of bytes [begin, end) of a manifest open at fd, in the order they stand, read a
// piece at a time (by position: readers may share a descriptor).
class ManifestReader {
public:
    ManifestReader(int fd, int64_t begin, int64_t end, qsizetype piece = qsizetype(256) << 10);

    // The next entry; null at the end, and on damage: a failed read, or text that is not UTF-8.
    const ManifestLine* next();
    bool damaged() const { return damaged_; }
    // Lines passed over because their path was refused.
    qsizetype refused() const { return refused_; }

private:
    bool fill();

    int fd_;
    int64_t offset_, end_;
    qsizetype piece_;
    QByteArray buffer_;
    qsizetype from_ = 0;
    ManifestLine line_;
    bool damaged_ = false;
    qsizetype refused_ = 0;
};

// The manifest of the folder open at a descriptor as a run reads it: its entries in byte order
// of their paths, one for each path (a later line wins), as often as asked, and never whole in
// memory. Straight from the file when its lines are in order, as every save leaves them; else
// from sorted runs of it written first to an unnamed temporary file.
class SortedManifest {
public:
    struct Entry {
        std::string sha, rel;
        int64_t size = 0, mtime = 0, verified = 0;
    };

    // The manifest of the folder open at folderFd; runs, when needed, in an unnamed file there.
    explicit SortedManifest(int folderFd);
    // The manifest open at manifestFd (a descriptor of its own is kept), sorted, when it is out
    // of order, a piece of about runText bytes at a time into an unnamed file in memory.
    SortedManifest(int manifestFd, qsizetype runText);

    // As BackupManifest::damaged(); also when it could not be put in order.
    bool damaged() const { return damaged_; }
    qsizetype refused() const { return refused_; }

    // Back to the first entry.
    void rewind();
    // The next entry into out; false at the end, and when reading again failed (damaged() then).
    bool next(Entry& out);

private:
    struct Run {
        int64_t begin, end;
    };
    void read(int runsFolderFd, qsizetype runText);
    bool sortIntoRuns(int runsFolderFd, qsizetype runText);
    bool nextInFile(Entry& out);
    bool nextOfRuns(Entry& out);

    Platform::Fd file_, runsFile_;
    int64_t size_ = 0;
    std::vector<Run> runs_;
    std::vector<ManifestReader> readers_;
    std::vector<const ManifestLine*> heads_;
    Entry ahead_;
    bool haveAhead_ = false;
    bool damaged_ = false;
    qsizetype refused_ = 0;
};
