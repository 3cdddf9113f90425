/*
 * Prepares what the update tests feed to the updater: program folders, zip archives, key pairs and
 * signed release descriptions, along with ways to run a tool or a coroutine to its end. A release
 * is described from its bytes: releaseInfo hashes them, then has the key sign a message that holds
 * this hash and the byte count, so a test forges a release by altering one field afterwards. The
 * zip writer and the key constructor report trouble through GoogleTest instead of a return value,
 * so they belong inside a running test.
 */
#include "UpdateFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

int runTool(const QString& program, const QStringList& arguments, QString* out,
            const QStringList& environment) {
    QProcess process;
    // With no pairs given the tool simply inherits this process's environment; otherwise the pairs
    // are laid over a copy of it, so variables already set here still reach the tool.
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : environment) {
            // Splits at the first equals sign, so A=b=c sets A to b=c; each pair must contain one.
            const qsizetype eq = pair.indexOf(u'=');
            env.insert(pair.left(eq), pair.mid(eq + 1));
        }
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    // A program that could not start and one still running after 60 seconds both give -1, and out
    // is left as it was.
    if (!process.waitForFinished(60000)) return -1;
    if (out) *out = QString::fromUtf8(process.readAllStandardOutput());
    const QByteArray err = process.readAllStandardError();
    if (process.exitCode() != 0 && !err.isEmpty())
        std::fprintf(stderr, "%s: %s", qPrintable(program), err.constData());
    return process.exitCode();
}

int pvRelease(const QStringList& arguments, QString* out) {
    return runTool(QStringLiteral(PV_RELEASE), arguments, out);
}

QString makeBundle(const QString& parent, const QString& marker, const QString& name,
                   const QByteArray& program) {
    const QString bundle = parent + u'/' + name;
    writeFile(bundle + u"/bin/PenvaleFlasher"_s, program, 0755);
    writeFile(bundle + u"/resources/marker"_s, marker.toUtf8());
    return bundle;
}

// The ASSERT macros need a void function and return from this one alone; the calling test goes on
// unless it checks for a fatal failure itself.
void writeZip(const QString& path, const QList<ZipEntry>& entries) {
    std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(),
                                                                archive_write_free);
    archive_write_set_format_zip(out.get());
    ASSERT_EQ(archive_write_open_filename(out.get(), QFile::encodeName(path).constData()),
              ARCHIVE_OK);
    for (const ZipEntry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.constData());
        const mode_t type = e.kind == ZipEntry::folder ? AE_IFDIR
                            : e.kind == ZipEntry::link ? AE_IFLNK
                                                       : AE_IFREG;
        archive_entry_set_filetype(entry.get(), type);
        archive_entry_set_perm(entry.get(), mode_t(e.mode));
        if (e.kind == ZipEntry::link) archive_entry_set_symlink(entry.get(), e.content.constData());
        // The size goes into the header before any data. A link's content is its target, already
        // set above, so links and folders declare 0 bytes.
        archive_entry_set_size(entry.get(), e.kind == ZipEntry::file ? e.content.size() : 0);
        ASSERT_EQ(archive_write_header(out.get(), entry.get()), ARCHIVE_OK)
            << archive_error_string(out.get());
        if (e.kind == ZipEntry::file && !e.content.isEmpty())
            archive_write_data(out.get(), e.content.constData(), size_t(e.content.size()));
    }
    // Closing writes the zip's central directory, so a failure here means an unreadable archive;
    // leaving it to the deleter would lose the result.
    ASSERT_EQ(archive_write_close(out.get()), ARCHIVE_OK);
}

UpdateKey::UpdateKey()
    : publicKey(32, '\0')
    , secretKey(64, '\0') {
    // sodium_init returns 1 when the library is already running, so a second key in one test is no
    // failure; only a negative value is.
    if (sodium_init() < 0) ADD_FAILURE() << "libsodium could not start";
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
}

QString UpdateKey::sign(const QString& channel, const QString& version, const QString& sha256,
                        int64_t size) const {
    // Built here by hand, so a change to the application's message builder shows as a failure.
    const QByteArray message = QByteArray("PenvaleUpd/1\n") + "linux\n" + channel.toUtf8() + '\n' +
                               version.toUtf8() + '\n' + sha256.toUtf8() + '\n' +
                               QByteArray::number(qlonglong(size)) + '\n';
    QByteArray signature(64, '\0');
    // An Ed25519 signature has a fixed length of 64 bytes, so no length is asked for; as hex it
    // becomes 128 characters.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         size_t(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(signature.toHex());
}

QString sha256Hex(const QByteArray& bytes) {
    unsigned char digest[32];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(bytes.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(digest), 32).toHex());
}

UpdateInfo releaseInfo(const QString& version, const QByteArray& bytes, const QString& url,
                       const UpdateKey& key) {
    UpdateInfo info;
    info.version = version;
    info.url = url;
    info.filename = u"whatever-the-server-says.zip"_s;
    info.size = bytes.size();
    info.sha256 = sha256Hex(bytes);
    info.signature = key.sign(u"stable"_s, version, info.sha256, info.size);
    return info;
}

void await(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

void UpdateTest::SetUp() {
    ASSERT_TRUE(root.isValid());
    // TMPDIR already names this folder, but it does not exist until now, so a derived fixture must
    // call this SetUp before its own work.
    QDir(root.path()).mkpath(u"tmp"_s);
}
