// Disks as a property-list disk tool describes them (PV_DISKUTIL; the test fixtures act one
// out): "TOOL list -plist external physical" names the external whole disks, "TOOL info -plist
// ID" describes one, "TOOL unmountDisk force DISK" unmounts one.
#pragma once

#include "platform/ChildProcess.h"
#include "platform/Disks.h"

#include <QStringList>

#include <functional>

class PropertyListDisks final : public DiskProvider {
public:
    // Runs the tool with one request's arguments.
    using Runner = std::function<Platform::ChildResult(const QStringList& arguments)>;

    // The tool at this path, run as a child process with no shell; its error stream is
    // discarded.
    explicit PropertyListDisks(const QString& tool);
    explicit PropertyListDisks(Runner runner);

    // The disks of the listing that describe themselves as not internal, in the listing's
    // order. A request's output counts whatever the tool's exit status.
    QList<USBDrive> externalDrives() const override;
    // The tool's exit status.
    bool unmountDisk(const QString& wholeDisk) const override;

private:
    Runner run_;
};
