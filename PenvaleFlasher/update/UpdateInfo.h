// What an update check finds, and how an update can fail.
#pragma once

#include <QString>

#include <cstdint>
#include <variant>

// One offered release, as the update server describes it.
struct UpdateInfo {
    QString version; // trimmed
    QString notes;
    QString url;
    QString filename;
    int64_t size = 0;  // bytes, at least 1
    QString sha256;    // 64 characters, lower case
    QString signature; // 128 characters, lower case: Ed25519 over the update message
    bool mandatory = false;

    bool operator==(const UpdateInfo&) const = default;
};

// The outcome of one check: available (with the release), failed (with the sentence to show),
// or up to date.
struct UpdateCheck {
    struct Available {
        UpdateInfo info;
    };
    struct Failed {
        QString message;
    };
    struct UpToDate {};

    std::variant<Available, Failed, UpToDate> outcome = Failed{QStringLiteral("no answer")};

    static UpdateCheck available(UpdateInfo info) { return {Available{std::move(info)}}; }
    static UpdateCheck failed(QString message) { return {Failed{std::move(message)}}; }
    static UpdateCheck upToDate() { return {UpToDate{}}; }

    const UpdateInfo* info() const {
        const auto* a = std::get_if<Available>(&outcome);
        return a ? &a->info : nullptr;
    }
    const QString* failure() const {
        const auto* f = std::get_if<Failed>(&outcome);
        return f ? &f->message : nullptr;
    }
    bool isUpToDate() const { return std::holds_alternative<UpToDate>(outcome); }
};

// Why a download, its verification or an installation did not go through.
struct UpdateFailure {
    QString message;
};
