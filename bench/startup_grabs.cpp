// The floor of the screenshot mode: the same six tabs of the same drive, each in its frame,
// grabbed and written as PNG the moment they are shown, with no waiting of any kind.
//
// usage: startup_grabs FOLDER DRIVE
#include "shell/Application.h"
#include "shell/Shots.h"
#include "shell/WindowFrame.h"

#include <QApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace {

class NoAlerts : public Alerts {
public:
    int show(const Alert&) override { return -1; }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    NoAlerts alerts;
    Application app(alerts, Application::System::real());
    Shots::pinDrive(app, QString::fromLocal8Bit(argv[2]));
    app.flash().refresh();
    app.backup().rescan();

    for (const Shots::Shot& shot : Shots::shots) {
        ShotWindow view(shot.tab, app);
        WindowFrame window(view, u"Penvale"_s);
        window.show();
        if (!window.picture().save(
                QDir(folder).filePath(QString::fromLatin1(shot.name) + u".png"_s)))
            return 1;
    }
    return 0;
}
