// Files a test writes and reads back by hand, and waiting for something the event loop brings.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

// Writes the file whole, making its folders, and gives it mode when one is named; fails the test
// when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes,
                      std::optional<int> mode = std::nullopt) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size()) << qPrintable(path);
    file.close();
    if (mode) ::chmod(QFile::encodeName(path).constData(), mode_t(*mode));
}

// The file's bytes; none when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the condition holds within that many milliseconds of the event loop.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
}
