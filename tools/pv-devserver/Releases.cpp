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

namespace {

// A name that stays inside the folder.
bool plainFileName(const QString& name) {
    return !name.isEmpty() && !name.startsWith('.') && !name.contains('/') && !name.contains('\\');
}

std::vector<QJsonObject> readReleases(const QString& folder) {
    std::vector<QJsonObject> releases;
    if (folder.isEmpty()) return releases;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(file.read(64 * 1024));
        if (doc.isObject() && plainFileName(doc.object().value("filename").toString()))
            releases.push_back(doc.object());
    }
    return releases;
}

void check(const httplib::Request& req, httplib::Response& res, const QString& folder,
           const QString& baseUrl) {
    if (!req.has_param("platform") || !req.has_param("channel") || !req.has_param("version"))
        return answerMessage(res, 400, "The update check needs platform, channel and version.");
    const QString platform = QString::fromStdString(req.get_param_value("platform"));
    const QString channel = QString::fromStdString(req.get_param_value("channel"));
    const QString running = QString::fromStdString(req.get_param_value("version"));

    std::optional<QJsonObject> newest;
    for (const QJsonObject& release : readReleases(folder)) {
        if (release.value("platform").toString() != platform ||
            release.value("channel").toString() != channel)
            continue;
        const QString version = release.value("version").toString();
        if (Releases::compareVersions(version, running) <= 0) continue;
        if (!newest || Releases::compareVersions(version, newest->value("version").toString()) > 0)
            newest = release;
    }
    if (!newest) return answerJson(res, 200, QJsonObject{});

    QJsonObject offer;
    for (const char* member :
         {"version", "notes", "filename", "size", "sha256", "signature", "mandatory"})
        if (newest->contains(member)) offer[member] = newest->value(member);
    offer["url"] = newest->contains("url") ? newest->value("url")
                                           : QJsonValue(baseUrl + "/releases/" +
                                                        QString::fromLatin1(QUrl::toPercentEncoding(
                                                            newest->value("filename").toString())));
    answerJson(res, 200, offer);
}

// Streams an archive that a release of the folder names; nothing else of the folder is served.
void archive(const httplib::Request& req, httplib::Response& res, const QString& folder) {
    const QString name = QString::fromStdString(req.matches[1]);
    bool listed = false;
    for (const QJsonObject& release : readReleases(folder))
        listed = listed || release.value("filename").toString() == name;
    const QString path = QDir(folder).filePath(name);
    if (!listed || !plainFileName(name) || !QFileInfo(path).isFile())
        return answerMessage(res, 404, "There is no such release.");

    auto file =
        std::make_shared<std::ifstream>(QFile::encodeName(path).toStdString(), std::ios::binary);
    const auto size = static_cast<size_t>(QFileInfo(path).size());
    res.set_content_provider(
        size, "application/zip", [file](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            file->seekg(static_cast<std::streamoff>(offset));
            const auto want = static_cast<std::streamsize>(std::min(length, sizeof buffer));
            file->read(buffer, want);
            const std::streamsize got = file->gcount();
            if (got <= 0) return false;
            sink.write(buffer, static_cast<size_t>(got));
            return true;
        });
}

} // namespace

int Releases::compareVersions(const QString& a, const QString& b) {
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
