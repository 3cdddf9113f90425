#include "widgets/DrivePicker.h"

#include "models/DriveChoice.h"

#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

using namespace Qt::StringLiterals;

DrivePicker::DrivePicker(DriveChoice& choice, QWidget* parent)
    : QComboBox(parent)
    , choice_(choice) {
    setAccessibleName(tr("Drive"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(&choice_, &ObservableModel::changed, this, &DrivePicker::refresh);
    // Only a person's choice: activated is not emitted when the entries are set from the model.
    connect(this, &QComboBox::activated, this, &DrivePicker::userPicked);
    refresh();
}

QString DrivePicker::entryText(const PvVolume& volume) {
    return volume.provisioned ? volume.name : tr("%1  (not set up yet)").arg(volume.name);
}

void DrivePicker::refresh() {
    QStringList texts;
    QStringList roots;
    for (const PvVolume& volume : choice_.volumes()) {
        texts << entryText(volume);
        roots << volume.root;
    }
    if (texts.isEmpty()) {
        texts << noDrivesText();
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

void DrivePicker::showEvent(QShowEvent* event) {
    nameForScreenReaders();
    QComboBox::showEvent(event);
}

// Qt on Linux names a combo box after its current entry and takes its name from a label beside
// it whose buddy it is. Where the tab shows no such label, an unseen one says "Drive", so a
// screen reader does not announce only the name of a drive.
void DrivePicker::nameForScreenReaders() {
    QWidget* beside = parentWidget();
    if (!beside) return;
    const QList<QLabel*> labels = beside->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    const bool labelled = std::any_of(labels.begin(), labels.end(), [this](QLabel* label) {
        return label != unseenLabel_ && label->buddy() == this;
    });
    if (labelled) {
        delete unseenLabel_;
        return;
    }
    if (!unseenLabel_) {
        unseenLabel_ = new QLabel(accessibleName());
        unseenLabel_->setBuddy(this);
    }
    unseenLabel_->setParent(beside);
    unseenLabel_->hide();
}
