// pv-release: its keys, bundle signatures and releases, checked from outside.
#include "UpdateFixture.h"

#include "platform/CodeSignature.h"
#include "update/UpdateMessage.h"
#include "update/Updater.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <sodium.h>

namespace {

TEST_F(UpdateTest, KeygenKeepsThePrivateKeyToItself) {
    QString out;
    ASSERT_EQ(pvRelease({"keygen", path("k")}, &out), 0);
    const QByteArray secret = readFile(path("k")).trimmed();
    EXPECT_EQ(QFileInfo(path("k")).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_EQ(out.toUtf8(), readFile(path("k.pub")));
    EXPECT_FALSE(out.contains(QString::fromLatin1(secret)));
    EXPECT_EQ(secret.size(), 64);
    // Never over an existing key.
    EXPECT_NE(pvRelease({"keygen", path("k")}), 0);
    EXPECT_EQ(readFile(path("k")).trimmed(), secret);
}

TEST_F(UpdateTest, MakeSignsTheMessageTheApplicationChecks) {
    ASSERT_EQ(pvRelease({"keygen", path("team")}), 0);
    ASSERT_EQ(pvRelease({"keygen", path("update")}), 0);
    const QString bundle = makeBundle(path("b"), "v3");
    // Only a signed bundle is packed.
    EXPECT_NE(pvRelease({"make", bundle, path("update"), path("out"), "--version", "3.0.0"}), 0);
    ASSERT_EQ(pvRelease({"sign-bundle", bundle, path("team")}), 0);
    EXPECT_TRUE(Platform::codeSignatureValid(bundle));
    // The versions the application would refuse.
    for (const QString& version : {QString("../x"), QString("3.0.0\nstable"), QString(65, u'3'),
                                   QString("3.0.0\u202e"), QString("3.0.0<i>")})
        EXPECT_NE(pvRelease({"make", bundle, path("update"), path("out"), "--version", version}), 0)
            << version.toStdString();
    ASSERT_EQ(pvRelease({"make", bundle, path("update"), path("out"), "--version", "3.0.0",
                         "--channel", "beta", "--notes", "Three.", "--mandatory"}),
              0);

    const QJsonObject json =
        QJsonDocument::fromJson(readFile(path("out/PenvaleFlasher-3.0.0.json"))).object();
    const QByteArray archive = readFile(path("out/PenvaleFlasher-3.0.0.zip"));
    EXPECT_EQ(json["platform"].toString(), "linux");
    EXPECT_EQ(json["channel"].toString(), "beta");
    EXPECT_EQ(json["version"].toString(), "3.0.0");
    EXPECT_EQ(json["notes"].toString(), "Three.");
    EXPECT_TRUE(json["mandatory"].toBool());
    EXPECT_EQ(json["filename"].toString(), "PenvaleFlasher-3.0.0.zip");
    EXPECT_EQ(json["size"].toInteger(), archive.size());
    EXPECT_EQ(json["sha256"].toString(), sha256Hex(archive));

    const auto message =
        UpdateMessage::build("linux", "beta", "3.0.0", sha256Hex(archive), archive.size());
    ASSERT_TRUE(message);
    const QByteArray signature = QByteArray::fromHex(json["signature"].toString().toLatin1());
    const QByteArray key = QByteArray::fromHex(readFile(path("update.pub")).trimmed());
    EXPECT_TRUE(UpdateMessage::verify(*message, signature, key));
    // libsodium agrees, so the core's verifier is not checking itself.
    EXPECT_EQ(crypto_sign_verify_detached(
                  reinterpret_cast<const unsigned char*>(signature.constData()),
                  reinterpret_cast<const unsigned char*>(message->constData()),
                  size_t(message->size()), reinterpret_cast<const unsigned char*>(key.constData())),
              0);
}

} // namespace
