// How the development server answers: compact JSON objects, failures as one "message" member
// holding a short sentence the application shows as it is.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <httplib.h>

#include <optional>

inline void answerJson(httplib::Response& res, int status, const QJsonObject& object) {
    res.status = status;
    res.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json");
}

inline void answerMessage(httplib::Response& res, int status, const QString& message) {
    answerJson(res, status, QJsonObject{{QStringLiteral("message"), message}});
}

// The request body as a JSON object, or none when it is anything else.
inline std::optional<QJsonObject> bodyObject(const httplib::Request& req) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

inline bool isLowerHex(const QString& text, qsizetype length) {
    if (text.size() != length) return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}
