// The screenshot mode: "--shot FOLDER [--drive PATH] [NAME...]" renders each tab, in a window
// of its own with its title bar, to FOLDER/NAME.png, for documentation. Nothing is written on the
// drives it shows.
#pragma once

#include "shell/Entry.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>

#include <optional>

class Application;

// One tab of the window, fixed in front, without the banner and without the window's own
// appearance actions (the tabs keep theirs).
class ShotWindow : public QWidget {
    Q_OBJECT

public:
    ShotWindow(int tab, Application& app, QWidget* parent = nullptr);
};

namespace Shots {

struct Shot {
    const char* name;
    int tab;
};
// In rendering order; the file of each is its name followed by ".png".
extern const Shot shots[6];

// The handler of the entry's screenshot mode, on the application object made, named and
// translated for it: the exit status.
int run(const Entry::Decision& decision);

// The statistics, history and backup models show the drive at path (loaded), and keep it
// through their tabs' rescans.
void pinDrive(Application& app, const QString& path);

// The argument right after the first one equal to flag; nothing when flag is absent or last.
std::optional<QString> value(const QStringList& arguments, const QString& flag);

// The view in a window titled "Penvale", once it is laid out and its screens have finished what
// they spread over the event loop, drawn with its title bar at the screen's pixel density: PNG
// bytes, or nothing.
std::optional<QByteArray> capture(QWidget& view);

} // namespace Shots
