#include "shell/Shots.h"

#include "drives/Drive.h"
#include "shell/Application.h"
#include "shell/Tabs.h"
#include "shell/WindowFrame.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

ShotWindow::ShotWindow(int tab, Application& app, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Tabs::make(app, this, static_cast<Tabs::Index>(tab)));
    setFixedSize(Tabs::frame);
}

namespace Shots {

const Shot shots[6] = {
    {"mac-install", Tabs::install}, {"mac-stats", Tabs::statistics},
    {"mac-history", Tabs::history}, {"mac-backup", Tabs::backup},
    {"mac-account", Tabs::account}, {"mac-settings", Tabs::settings},
};

namespace {

// Nobody answers an alert here; none is ever raised, as nothing is written.
class NoAlerts : public Alerts {
public:
    int show(const Alert&) override { return -1; }
};

// Whether a screen in view still has work spread over the turns of the event loop: a
// zero-interval timer, the way the screens fill a large text a slice at a time.
bool workLeft(const QWidget& view) {
    const QList<QTimer*> timers = view.findChildren<QTimer*>();
    return std::any_of(timers.begin(), timers.end(), [](const QTimer* timer) {
        return timer->isActive() && timer->interval() == 0;
    });
}

// Counts, while it lives, the events that can still move or change what is drawn: layout and
// polish requests and queued calls (each may post the next).
class ChangeCounter : public QObject {
public:
    ChangeCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~ChangeCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    int changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::PolishRequest ||
            type == QEvent::Polish || type == QEvent::MetaCall)
            changes++;
        return false;
    }
};

// Runs the event loop until the window is what the picture needs, and no longer: a whole turn
// with no change counted and no screen's spread-out work left. The models have loaded before any
// window exists.
void settle(const QWidget& view) {
    ChangeCounter counter;
    // A bound on turns, not on time: a layout that never comes to rest still ends.
    for (int turn = 0; turn < 1000; turn++) {
        counter.changes = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (counter.changes == 0 && !workLeft(view)) return;
    }
}

bool wanted(const Shot& shot, const QStringList& asked) {
    return asked.isEmpty() || asked.contains(QString::fromLatin1(shot.name));
}

} // namespace

void pinDrive(Application& app, const QString& path) {
    const QString root = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const PvVolume volume{root, u"Penvale"_s, Drive::isDrive(root)};
    for (DriveChoice* choice :
         {&app.stats().drives(), &app.history().drives(), &app.backup().drives()}) {
        choice->setVolumes({volume});
        choice->setRoot(root);
        choice->setPinned(true);
    }
    app.stats().load();
    app.history().loadDocuments();
}

std::optional<QString> value(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments[at + 1];
}

std::optional<QByteArray> capture(QWidget& view) {
    WindowFrame window(view, u"Penvale"_s);
    window.show();
    if (QGuiApplication::platformName() != u"offscreen"_s) window.raise();
    settle(view);

    const QImage picture = window.picture();
    window.hide();
    if (picture.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!picture.save(&out, "PNG")) return std::nullopt;
    return png;
}

int run(const Entry::Decision&) {
    const QStringList arguments = QCoreApplication::arguments();
    const std::optional<QString> folder = value(arguments, u"--shot"_s);
    if (!folder) {
        std::fputs("usage: --shot <dir> [--drive <path>]\n", stderr);
        return 2;
    }
    QDir().mkpath(*folder); // a failure shows when the pictures are written

    NoAlerts alerts;
    Application app(alerts, Application::System::real());
    app.stats().setReadOnly(true); // a documentation command changes nothing it is pointed at
    if (const std::optional<QString> drive = value(arguments, u"--drive"_s))
        pinDrive(app, *drive);
    else {
        app.stats().rescan();
        app.history().rescan();
    }
    app.flash().refresh();
    app.backup().rescan();

    QStringList asked;
    for (const Shot& shot : shots)
        if (arguments.contains(QString::fromLatin1(shot.name)))
            asked << QString::fromLatin1(shot.name);

    int written = 0;
    for (const Shot& shot : shots) {
        if (!wanted(shot, asked)) continue;
        ShotWindow view(shot.tab, app);
        const std::optional<QByteArray> png = capture(view);
        if (!png) {
            std::fprintf(stderr, "FAILED to render %s\n", shot.name);
            continue;
        }
        QFile file(QDir(*folder).filePath(QString::fromLatin1(shot.name) + u".png"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.flush()) {
            std::fprintf(stderr, "FAILED to write %s: %s\n", shot.name,
                         qPrintable(file.errorString()));
            continue;
        }
        std::printf("captured %s (%lld bytes)\n", shot.name, static_cast<long long>(png->size()));
        written++;
    }
    std::printf("\n%d image(s) written to %s\n", written, qPrintable(*folder));
    std::fflush(stdout);
    return written == 0 ? 1 : 0;
}

} // namespace Shots
