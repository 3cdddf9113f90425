#include "widgets/DrivePicker.h"

#include "models/DriveChoice.h"

#include <QSignalBlocker>

using namespace Qt::StringLiterals;

DrivePicker::DrivePicker(DriveChoice& choice, QWidget* parent)
    : QComboBox(parent)
    , choice_(choice) {
    setAccessibleName(u"Drive"_s);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(&choice_, &ObservableModel::changed, this, &DrivePicker::refresh);
    // Only a person's choice: activated is not emitted when the entries are set from the model.
    connect(this, &QComboBox::activated, this, &DrivePicker::userPicked);
    refresh();
}

QString DrivePicker::entryText(const PvVolume& volume) {
    return volume.provisioned ? volume.name : volume.name + u"  (not set up yet)"_s;
}

void DrivePicker::refresh() {
    QStringList texts;
    QStringList roots;
    for (const PvVolume& volume : choice_.volumes()) {
        texts << entryText(volume);
        roots << volume.root;
    }
    if (texts.isEmpty()) {
        texts << noDrivesText;
        roots << QString();
    }
    const qsizetype chosen = choice_.root() ? roots.indexOf(*choice_.root()) : -1;

    const QSignalBlocker quiet(this);
    bool same = count() == texts.size();
    for (int i = 0; same && i < count(); i++)
        same = itemText(i) == texts[i] && itemData(i).toString() == roots[i];
    if (!same) {
        clear();
        for (qsizetype i = 0; i < texts.size(); i++) addItem(texts[i], roots[i]);
    }
    setCurrentIndex(chosen >= 0 ? int(chosen) : 0);
    setEnabled(!choice_.volumes().isEmpty());
}

void DrivePicker::userPicked(int index) {
    const QString root = itemData(index).toString();
    if (root.isEmpty() || choice_.root() == root) return;
    choice_.setRoot(root);
    Q_EMIT chosen();
}
