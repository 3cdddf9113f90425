#include "shell/Tabs.h"

#include "account/AccountTab.h"
#include "backup/BackupTab.h"
#include "history/HistoryTab.h"
#include "installer/InstallTab.h"
#include "settings/SettingsTab.h"
#include "shell/Application.h"
#include "stats/StatsTab.h"
#include "widgets/Style.h"

#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Tabs {

QString label(int index) {
    static const QString labels[count] = {u"Install"_s, u"Statistics"_s, u"History"_s,
                                          u"Backup"_s,  u"Account"_s,    u"Settings"_s};
    return labels[index];
}

QChar mnemonic(int index) {
    static const QChar keys[count] = {u'i', u's', u'h', u'b', u'a', u't'};
    return keys[index];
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

QTabWidget* make(Application& app, QWidget* parent, Index front) {
    auto* tabs = new QTabWidget(parent);
    tabs->setFixedSize(frame);
    tabs->setDocumentMode(false);
    // Each page holds its screen once made, filling it edge to edge.
    for (int i = 0; i < count; i++) {
        auto* page = new QVBoxLayout(new QWidget);
        page->setContentsMargins(0, 0, 0, 0);
        tabs->addTab(page->parentWidget(), Style::withMnemonic(label(i), mnemonic(i)));
    }
    const auto made = [tabs, &app](int index) {
        QLayout* page = index >= 0 ? tabs->widget(index)->layout() : nullptr;
        if (!page || !page->isEmpty()) return;
        QWidget* made = screen(app, index);
        page->addWidget(made);
        // Shown now rather than on the layout's next turn, so the window can hand it focus.
        made->show();
    };
    tabs->setCurrentIndex(front);
    made(front);
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, made);
    return tabs;
}

} // namespace Tabs
