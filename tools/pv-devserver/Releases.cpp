/*
 * Answers update checks and streams release archives over HTTP, both driven by the JSON
 * descriptions that readReleases collects from one folder. check filters them by platform and
 * channel, keeps the highest version above the caller's and builds an offer whose address normally
 * leads back to archive. archive reads the descriptions again and serves a file only when one of
 * them names it. The two handlers share nothing but the copies of folder and address that install
 * puts in their lambdas.
 */
#include "Releases.h"

#include "Answer.h"
#include "pv_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

#include <fstream>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A name that stays inside the folder.
bool plainFileName(const QString& name) {
    // Refusing a leading dot covers ".." as well as hidden files. An empty name fails too, which
    // is how readReleases drops a description that has no filename.
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') &&
           !name.contains(u'\\');
}

// A file that cannot be opened, parsed or used is skipped in silence, so one broken description
// does not hide the others.
std::vector<QJsonObject> readReleases(const QString& folder) {
    std::vector<QJsonObject> releases;
    // QDir takes an empty path as the current directory, so without this test the JSON files lying
    // where the server was started would be read.
    if (folder.isEmpty()) return releases;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(file.read(64 * 1024));
        if (doc.isObject() && plainFileName(doc.object().value(u"filename"_s).toString()))
            releases.push_back(doc.object());
    }
    return releases;
}

void check(const httplib::Request& req, httplib::Response& res, const QString& folder,
           const QString& baseUrl) {
    if (!req.has_param("platform") || !req.has_param("channel") || !req.has_param("version"))
        return answerMessage(res, 400, u"The update check needs platform, channel and version."_s);
    const QString platform = QString::fromStdString(req.get_param_value("platform"));
    const QString channel = QString::fromStdString(req.get_param_value("channel"));
    const QString running = QString::fromStdString(req.get_param_value("version"));

    // Running 1.0.0 with 1.2.0 and 1.1.0 on offer, 1.2.0 is taken first and 1.1.0 does not replace
    // it. Of two equal versions the first by file name stays, because the comparison is strict.
    std::optional<QJsonObject> newest;
    for (const QJsonObject& release : readReleases(folder)) {
        if (release.value(u"platform"_s).toString() != platform ||
            release.value(u"channel"_s).toString() != channel)
            continue;
        const QString version = release.value(u"version"_s).toString();
        if (Releases::compareVersions(version, running) <= 0) continue;
        if (!newest ||
            Releases::compareVersions(version, newest->value(u"version"_s).toString()) > 0)
            newest = release;
    }
    if (!newest) return answerJson(res, 200, QJsonObject{});

    QJsonObject offer;
    // Members the description lacks are left out of the offer rather than sent as null.
    for (const QString& member : {u"version"_s, u"notes"_s, u"filename"_s, u"size"_s, u"sha256"_s,
                                  u"signature"_s, u"mandatory"_s})
        if (newest->contains(member)) offer[member] = newest->value(member);
    offer[u"url"_s] = newest->contains(u"url"_s)
                          ? newest->value(u"url"_s)
                          : QJsonValue(baseUrl + u"/releases/"_s +
                                       QString::fromLatin1(QUrl::toPercentEncoding(
                                           newest->value(u"filename"_s).toString())));
    answerJson(res, 200, offer);
}

// Streams an archive that a release of the folder names; nothing else of the folder is served.
void archive(const httplib::Request& req, httplib::Response& res, const QString& folder) {
    const QString name = QString::fromStdString(req.matches[1]);
    bool listed = false;
    for (const QJsonObject& release : readReleases(folder))
        listed = listed || release.value(u"filename"_s).toString() == name;
    const QString path = QDir(folder).filePath(name);
    if (!listed || !plainFileName(name) || !QFileInfo(path).isFile())
        return answerMessage(res, 404, u"There is no such release."_s);

    // The provider below runs after this function has returned and must be copyable, so the stream
    // is held by a shared pointer.
    auto file =
        std::make_shared<std::ifstream>(QFile::encodeName(path).toStdString(), std::ios::binary);
    const auto size = static_cast<size_t>(QFileInfo(path).size());
    // Called again until size bytes are sent, at most 64 KiB a time: 150000 bytes go out as 65536,
    // 65536 and 18928.
    res.set_content_provider(
        size, "application/zip", [file](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            file->seekg(static_cast<std::streamoff>(offset));
            const auto want = static_cast<std::streamsize>(std::min(length, sizeof buffer));
            file->read(buffer, want);
            const std::streamsize got = file->gcount();
            // Nothing could be read although bytes are still owed, as when the file shrank after
            // its size was taken; false ends the transfer.
            if (got <= 0) return false;
            sink.write(buffer, static_cast<size_t>(got));
            return true;
        });
}

} // namespace

int Releases::compareVersions(const QString& a, const QString& b) {
    // The temporary UTF-8 arrays live until the end of this statement, so both pointers hold for
    // the call.
    return pv_version_compare(a.toUtf8().constData(), b.toUtf8().constData());
}

void Releases::install(httplib::Server& server, const QString& folder, const QString& baseUrl) {
    server.Get("/api/v1/update/check",
               [folder, baseUrl](const httplib::Request& req, httplib::Response& res) {
                   check(req, res, folder, baseUrl);
               });
    server.Get(R"(/releases/([^/]+))",
               [folder](const httplib::Request& req, httplib::Response& res) {
                   archive(req, res, folder);
               });
}
