// The tab control of the window and of the screenshots: the six screens in their order, each on
// its model, in a frame of a fixed size.
#pragma once

#include <QSize>
#include <QString>

class Application;
class QTabWidget;
class QWidget;

namespace Tabs {

enum Index { install, statistics, history, backup, account, settings, count };

// The frame the tab control is laid out in, in device-independent pixels.
inline constexpr QSize frame{580, 560};

QString label(int index);
// The key of its label's mnemonic (Alt+key brings it to the front): unique among the tabs and
// the labelled fields of every tab.
QChar mnemonic(int index);

// The six tabs on app's models, front selected. A tab's screen is made the first time the tab
// comes to the front, so a window starts with only the screen it shows.
QTabWidget* make(Application& app, QWidget* parent, Index front = install);

} // namespace Tabs
