// pv-release: makes the keys, signs bundles and packs releases for the self-update.
//
//   pv-release keygen KEYFILE
//   pv-release sign-bundle BUNDLE TEAMKEY
//   pv-release make BUNDLE UPDATEKEY OUTDIR --version V [--channel C] [--platform P]
//                   [--notes TEXT] [--mandatory]
//
// make writes OUTDIR/PenvaleFlasher-V.zip and OUTDIR/PenvaleFlasher-V.json, a release as
// pv-devserver's --releases folder offers it.
#include "Keys.h"
#include "Zip.h"

#include "platform/CodeSignature.h"
#include "platform/Files.h"
#include "platform/linux/BundleManifest.h"
#include "pv_core.h"
#include "update/UpdaterInternal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const char usage[] =
    "usage: pv-release keygen KEYFILE\n"
    "       pv-release sign-bundle BUNDLE TEAMKEY\n"
    "       pv-release make BUNDLE UPDATEKEY OUTDIR --version V [--channel C] [--platform P]\n"
    "                       [--notes TEXT] [--mandatory]\n";

// Returns the exit code 1, so a command can report and leave in one statement. Wrong usage exits
// with 2 instead.
int fail(const QString& message) {
    std::fprintf(stderr, "pv-release: %s\n", qPrintable(message));
    return 1;
}

// Only the public key goes to stdout, in hex; the private one stays in its file.
int keygen(const QString& keyFile) {
    QByteArray publicKey;
    if (const auto error = Keys::generate(keyFile, publicKey)) return fail(*error);
    std::printf("%s\n", publicKey.toHex().constData());
    return 0;
}

// The public key goes into the description before the digest is taken, and the signature is made
// over that digest. Changing the bundle's contents afterwards calls for signing again.
int signBundle(const QString& bundle, const QString& keyFile) {
    QString error;
    const auto pair = Keys::load(keyFile, error);
    if (!pair) return fail(error);
    const auto manifest = BundleManifest::describe(bundle, pair->publicKey);
    if (!manifest) return fail(bundle + u": holds an entry that cannot be signed"_s);
    const QByteArray signature = Keys::sign(*pair, BundleManifest::digest(*manifest));
    QFile out(bundle + u'/' + QLatin1StringView(BundleManifest::fileName));
    // QFile buffers its output, so a write can succeed and the disk still turn out full at flush;
    // both are checked.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(BundleManifest::compose(*manifest, signature)) < 0 || !out.flush())
        return fail(out.fileName() + u": "_s + out.errorString());
    std::printf("team %s\n", qPrintable(BundleManifest::team(pair->publicKey)));
    return 0;
}

struct Release {
    QString version, channel = u"stable"_s, platform = u"linux"_s, notes;
    bool mandatory = false;
};

// Takes only the words after OUTDIR. When an option is repeated the last one counts, and a missing
// or empty version makes the whole command fail.
bool parseRelease(const QStringList& options, Release& release) {
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QString& option = options[i];
        // The one option without a value is handled first, so it may stand last on the line.
        if (option == u"--mandatory"_s) {
            release.mandatory = true;
            continue;
        }
        if (i + 1 >= options.size()) return false;
        // The next word is the value whatever it looks like: "--notes --mandatory" sets the notes
        // to "--mandatory" and leaves the flag off.
        const QString value = options[++i];
        if (option == u"--version"_s)
            release.version = value;
        else if (option == u"--channel"_s)
            release.channel = value;
        else if (option == u"--platform"_s)
            release.platform = value;
        else if (option == u"--notes"_s)
            release.notes = value;
        else
            return false;
    }
    return !release.version.isEmpty();
}

// The checks and the key come before anything is written, so a bad version, bundle or key leaves
// the output folder alone. The JSON file is written last: pv-devserver finds releases by it, so a
// new release is not offered while its archive is still being packed.
int make(const QString& bundle, const QString& keyFile, const QString& outDir,
         const Release& release) {
    // The application's own rule, so that it never refuses a release made here.
    if (!Updater::detail::safeVersion(release.version))
        return fail(
            u"the version becomes a file name and a line of the signed message: at most 64 "
            u"characters, no control character, direction override or markup, and no path"_s);
    // The name is tested as given, so "X.app/" with a closing slash is refused.
    if (!bundle.endsWith(u".app"_s) || !Platform::codeSignatureValid(bundle))
        return fail(bundle + u": not a signed .app bundle (pv-release sign-bundle)"_s);
    QString error;
    const auto pair = Keys::load(keyFile, error);
    if (!pair) return fail(error);

    const QString filename = u"PenvaleFlasher-"_s + release.version + u".zip"_s;
    const QString archive = QDir(outDir).filePath(filename);
    QDir().mkpath(outDir);
    // The result is ignored, since usually there is no archive of this version yet.
    QFile::remove(archive);
    error = Zip::packFolder(bundle, archive);
    if (!error.isEmpty()) return fail(error);
    // Hash and size are taken from the finished file on disk, the bytes that will be downloaded.
    const std::optional<QString> hash = Platform::fileSha256(archive);
    const qint64 size = QFileInfo(archive).size();
    if (!hash) return fail(archive + u": cannot be read back"_s);
    const QByteArray sha256 = hash->toLatin1();

    // The very message the application rebuilds and checks, from the core's own builder.
    QByteArray message(256, '\0');
    // The builder gets the full buffer size and reports when the text does not fit, which ends the
    // command before anything is signed.
    if (pv_update_message(release.platform.toUtf8().constData(),
                          release.channel.toUtf8().constData(),
                          release.version.toUtf8().constData(), sha256.constData(), size,
                          message.data(), int32_t(message.size())) != PV_OK)
        return fail(u"channel, version and size do not fit in an update message"_s);
    // Cuts the 256-byte buffer at its first zero byte. Without this the signature would also cover
    // the padding and would not match the message text alone.
    message = QByteArray(message.constData());
    const QByteArray signature = Keys::sign(*pair, message);

    // Platform, channel, version, size and hash must be the values that went into the message, or
    // a message rebuilt from this file would not match the signature.
    const QJsonObject json{{u"platform"_s, release.platform},
                           {u"channel"_s, release.channel},
                           {u"version"_s, release.version},
                           {u"notes"_s, release.notes},
                           {u"filename"_s, filename},
                           {u"size"_s, size},
                           {u"sha256"_s, *hash},
                           {u"signature"_s, QString::fromLatin1(signature.toHex())},
                           {u"mandatory"_s, release.mandatory}};
    QFile out(QDir(outDir).filePath(u"PenvaleFlasher-"_s + release.version + u".json"_s));
    // An existing description of the same version is replaced.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(QJsonDocument(json).toJson()) < 0 || !out.flush())
        return fail(out.fileName() + u": "_s + out.errorString());
    std::printf("%s\n%s\n", qPrintable(archive), qPrintable(out.fileName()));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (sodium_init() < 0) return fail(u"libsodium could not start"_s);
    // value(1) gives an empty string when there is no argument, where args[1] would be out of
    // range.
    const QString command = args.value(1);
    if (command == u"keygen"_s && args.size() == 3) return keygen(args[2]);
    if (command == u"sign-bundle"_s && args.size() == 4) return signBundle(args[2], args[3]);
    Release release;
    // BUNDLE, UPDATEKEY and OUTDIR are arguments 2 to 4, so the options start at 5. With none
    // given mid(5) is empty, parseRelease fails for want of a version, and the usage text follows.
    if (command == u"make"_s && args.size() >= 5 && parseRelease(args.mid(5), release))
        return make(args[2], args[3], args[4], release);
    std::fputs(usage, stderr);
    return 2;
}
