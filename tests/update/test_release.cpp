// pv-release: its keys, bundle signatures and releases, checked from outside.
#include "UpdateFixture.h"

#include "platform/CodeSignature.h"
#include "update/UpdateMessage.h"
#include "update/Updater.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

// keygen takes a path for the private half, writes the public half beside it with .pub added, and
// prints that public half. The comparisons below hold it to printing exactly the .pub file and
// nothing of the private one.
TEST_F(UpdateTest, KeygenKeepsThePrivateKeyToItself) {
    QString out;
    ASSERT_EQ(pvRelease({u"keygen"_s, path(u"k"_s)}, &out), 0);
    const QByteArray secret = readFile(path(u"k"_s)).trimmed();
    // Masking out the owner's read and write bits leaves group, other and execute bits, and none
    // may be set: mode 0600 passes, 0640 does not. Qt reports the current user's rights apart from
    // the owner's, so both pairs are masked.
    EXPECT_EQ(QFileInfo(path(u"k"_s)).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_EQ(out.toUtf8(), readFile(path(u"k.pub"_s)));
    EXPECT_FALSE(out.contains(QString::fromLatin1(secret)));
    EXPECT_EQ(secret.size(), 64);
    // Never over an existing key.
    EXPECT_NE(pvRelease({u"keygen"_s, path(u"k"_s)}), 0);
    // A failing exit code would not show a file that was emptied before the refusal, so the
    // content is compared too.
    EXPECT_EQ(readFile(path(u"k"_s)).trimmed(), secret);
}

TEST_F(UpdateTest, MakeSignsTheMessageTheApplicationChecks) {
    ASSERT_EQ(pvRelease({u"keygen"_s, path(u"team"_s)}), 0);
    ASSERT_EQ(pvRelease({u"keygen"_s, path(u"update"_s)}), 0);
    const QString bundle = makeBundle(path(u"b"_s), u"v3"_s);
    // Only a signed bundle is packed.
    EXPECT_NE(pvRelease({u"make"_s, bundle, path(u"update"_s), path(u"out"_s), u"--version"_s,
                         u"3.0.0"_s}),
              0);
    // The bundle has to be signed before the loop below. Unsigned, it would be refused for that
    // alone, and the bad versions would seem to be rejected without being looked at.
    ASSERT_EQ(pvRelease({u"sign-bundle"_s, bundle, path(u"team"_s)}), 0);
    EXPECT_TRUE(Platform::codeSignatureValid(bundle));
    // The versions the application would refuse.
    for (const QString& version :
         {u"../x"_s, u"3.0.0\nstable"_s, QString(65, u'3'), u"3.0.0\u202e"_s, u"3.0.0<i>"_s})
        EXPECT_NE(pvRelease({u"make"_s, bundle, path(u"update"_s), path(u"out"_s), u"--version"_s,
                             version}),
                  0)
            << version.toStdString();
    ASSERT_EQ(
        pvRelease({u"make"_s, bundle, path(u"update"_s), path(u"out"_s), u"--version"_s, u"3.0.0"_s,
                   u"--channel"_s, u"beta"_s, u"--notes"_s, u"Three."_s, u"--mandatory"_s}),
        0);

    const QJsonObject json =
        QJsonDocument::fromJson(readFile(path(u"out/PenvaleFlasher-3.0.0.json"_s))).object();
    // Size and hash are worked out from the archive on disk, so a description that does not match
    // its own zip fails.
    const QByteArray archive = readFile(path(u"out/PenvaleFlasher-3.0.0.zip"_s));
    EXPECT_EQ(json[u"platform"_s].toString(), u"linux"_s);
    EXPECT_EQ(json[u"channel"_s].toString(), u"beta"_s);
    EXPECT_EQ(json[u"version"_s].toString(), u"3.0.0"_s);
    EXPECT_EQ(json[u"notes"_s].toString(), u"Three."_s);
    EXPECT_TRUE(json[u"mandatory"_s].toBool());
    EXPECT_EQ(json[u"filename"_s].toString(), u"PenvaleFlasher-3.0.0.zip"_s);
    EXPECT_EQ(json[u"size"_s].toInteger(), archive.size());
    EXPECT_EQ(json[u"sha256"_s].toString(), sha256Hex(archive));

    // The message is rebuilt from the expected values and the archive's bytes, not from the JSON,
    // so the signature must cover this platform, channel, version, hash and size.
    const auto message =
        UpdateMessage::build(u"linux"_s, u"beta"_s, u"3.0.0"_s, sha256Hex(archive), archive.size());
    ASSERT_TRUE(message);
    // Signature and public key are stored as hex. libsodium gets no length for either, because
    // Ed25519 fixes them at 64 and 32 bytes.
    const QByteArray signature = QByteArray::fromHex(json[u"signature"_s].toString().toLatin1());
    const QByteArray key = QByteArray::fromHex(readFile(path(u"update.pub"_s)).trimmed());
    EXPECT_TRUE(UpdateMessage::verify(*message, signature, key));
    // libsodium agrees, so the core's verifier is not checking itself.
    EXPECT_EQ(crypto_sign_verify_detached(
                  reinterpret_cast<const unsigned char*>(signature.constData()),
                  reinterpret_cast<const unsigned char*>(message->constData()),
                  size_t(message->size()), reinterpret_cast<const unsigned char*>(key.constData())),
              0);
}

} // namespace
