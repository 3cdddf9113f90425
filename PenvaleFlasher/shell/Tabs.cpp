/*
 * Builds the tab control and gives each tab its translated label and key. The pages are added
 * empty; a screen is put into its page when that page first comes to the front, and the empty
 * layout is itself the record that this is still to be done. The index runs through everything: it
 * picks the label, the key, the page and the model behind the screen, so the tables and the switch
 * must keep the order of the enum.
 */
#include "shell/Tabs.h"

#include "account/AccountTab.h"
#include "backup/BackupTab.h"
#include "history/HistoryTab.h"
#include "installer/InstallTab.h"
#include "settings/SettingsTab.h"
#include "shell/Application.h"
#include "stats/StatsTab.h"
#include "widgets/Style.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Tabs {

// The table holds source texts marked for translation and looks them up at each call, so the
// translations must be installed before the tabs are made. The index is not checked: it must lie
// from 0 to count - 1.
QString label(int index) {
    static const char* const labels[count] = {
        QT_TRANSLATE_NOOP("Tabs", "Install"), QT_TRANSLATE_NOOP("Tabs", "Statistics"),
        QT_TRANSLATE_NOOP("Tabs", "History"), QT_TRANSLATE_NOOP("Tabs", "Backup"),
        QT_TRANSLATE_NOOP("Tabs", "Account"), QT_TRANSLATE_NOOP("Tabs", "Settings")};
    return QCoreApplication::translate("Tabs", labels[index]);
}

// A translation picks its own keys, each a letter of its label and no two alike.
QChar mnemonic(int index) {
    struct Key {
        const char* letter;
        const char* comment;
    };
    // A single letter says nothing to a translator, so each carries a comment. The comment is part
    // of the lookup key and has to reach translate() unchanged, or the translation is not found.
    static const Key keys[count] = {QT_TRANSLATE_NOOP3("Tabs", "i", "mnemonic of Install"),
                                    QT_TRANSLATE_NOOP3("Tabs", "s", "mnemonic of Statistics"),
                                    QT_TRANSLATE_NOOP3("Tabs", "h", "mnemonic of History"),
                                    QT_TRANSLATE_NOOP3("Tabs", "b", "mnemonic of Backup"),
                                    QT_TRANSLATE_NOOP3("Tabs", "a", "mnemonic of Account"),
                                    QT_TRANSLATE_NOOP3("Tabs", "t", "mnemonic of Settings")};
    const QString key =
        QCoreApplication::translate("Tabs", keys[index].letter, keys[index].comment);
    return key.isEmpty() ? QChar() : key.front();
}

namespace {

QWidget* screen(Application& app, int index) {
    switch (index) {
    case install:
        return new InstallTab(app.flash());
    case statistics:
        return new StatsTab(app.stats());
    case history:
        return new HistoryTab(app.history());
    case backup:
        return new BackupTab(app.backup());
    case account:
        return new AccountTab(app.account());
    default:
        return new SettingsTab(app.updates(), app.backup());
    }
}

} // namespace

// The app is held by reference for screens made later, so it must outlive the control.
QTabWidget* make(Application& app, QWidget* parent, Index front) {
    auto* tabs = new QTabWidget(parent);
    tabs->setFixedSize(frame);
    tabs->setDocumentMode(false);
    // Each page holds its screen once made, filling it edge to edge.
    for (int i = 0; i < count; i++) {
        // The layout is given to a fresh widget, which parentWidget() hands back; addTab then
        // takes that widget over.
        auto* page = new QVBoxLayout(new QWidget);
        page->setContentsMargins(0, 0, 0, 0);
        tabs->addTab(page->parentWidget(), Style::withMnemonic(label(i), mnemonic(i)));
    }
    const auto made = [tabs, &app](int index) {
        QLayout* page = index >= 0 ? tabs->widget(index)->layout() : nullptr;
        // A page that already has its screen is left alone, so coming back to a tab keeps the
        // screen's state.
        if (!page || !page->isEmpty()) return;
        QWidget* made = screen(app, index);
        page->addWidget(made);
        // Shown now rather than on the layout's next turn, so the window can hand it focus.
        made->show();
    };
    tabs->setCurrentIndex(front);
    made(front);
    // Connected last, so that filling the control makes no screens. The front one is made by the
    // direct call above, which also covers front being the tab already current, where no signal
    // would come.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, made);
    return tabs;
}

} // namespace Tabs
