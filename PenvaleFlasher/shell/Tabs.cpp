#include "shell/Tabs.h"

#include "account/AccountTab.h"
#include "backup/BackupTab.h"
#include "history/HistoryTab.h"
#include "installer/InstallTab.h"
#include "settings/SettingsTab.h"
#include "shell/Application.h"
#include "stats/StatsTab.h"

#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace Tabs {

QString label(int index) {
    static const QString labels[count] = {u"Install"_s, u"Statistics"_s, u"History"_s,
                                          u"Backup"_s,  u"Account"_s,    u"Settings"_s};
    return labels[index];
}

QTabWidget* make(Application& app, QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setFixedSize(frame);
    tabs->setDocumentMode(false);
    QWidget* const screens[count] = {
        new InstallTab(app.flash()),
        new StatsTab(app.stats()),
        new HistoryTab(app.history()),
        new BackupTab(app.backup()),
        new AccountTab(app.account()),
        new SettingsTab(app.updates(), app.backup()),
    };
    for (int i = 0; i < count; i++) tabs->addTab(screens[i], label(i));
    tabs->setCurrentIndex(install);
    return tabs;
}

} // namespace Tabs
