// An application world for tests: a settings file of its own, one fake USB stick that counts the
// scans, no writer, no installer, alerts that are recorded and answered with "closed".
#pragma once

#include "shell/Application.h"

#include <QList>

#include <atomic>
#include <memory>

class RecordingAlerts : public Alerts {
public:
    int show(const Alert& alert) override {
        shown.append(alert);
        return -1;
    }
    QList<Alert> shown;
};

class OneDisk : public DiskProvider {
public:
    QList<USBDrive> externalDrives() const override {
        scans++;
        return {{QStringLiteral("sdz"), model, quint64(8) << 30}};
    }
    QString model = QStringLiteral("Stick");
    bool unmountDisk(const QString&) const override { return true; }
    mutable std::atomic<int> scans = 0;
};

inline Application::System standIns(const QString& settingsFile, QStringList arguments = {},
                                    std::shared_ptr<OneDisk> disk = std::make_shared<OneDisk>()) {
    Application::System system;
    system.settingsFile = settingsFile;
    system.arguments = std::move(arguments);
    system.backup = Backup::Environment::system();
    system.flash.disks = std::move(disk);
    system.flash.launch = [](const char*, const char*, const char*, FILE**) { return -1; };
    system.flash.resources = [] { return std::optional<QString>(); };
    system.installer = [](const QString&, const UpdateInfo&) {
        return std::optional<QString>(QStringLiteral("not in tests"));
    };
    return system;
}
