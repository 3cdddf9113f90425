// The floor of the window's start: the least a Qt program does to show a window of six tabs
// with the window's labels in the window's frame. It builds nothing behind the tabs.
#include <QApplication>
#include <QTabWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTabWidget tabs;
    tabs.setWindowTitle(QStringLiteral("Penvale"));
    tabs.setFixedSize(580, 560);
    for (const char* label : {"Install", "Statistics", "History", "Backup", "Account", "Settings"})
        tabs.addTab(new QWidget, QString::fromLatin1(label));
    tabs.show();
    return app.exec();
}
