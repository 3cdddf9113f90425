#include "widgets/DrivePicker.h"

#include "models/DriveChoice.h"

#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;

DrivePicker::DrivePicker(DriveChoice& choice, QWidget* parent)
    : FittedPicker(parent)
    , choice_(choice) {
    setAccessibleName(tr("Drive"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(&choice_, &ObservableModel::changed, this, &DrivePicker::refresh);
    // Only a person's choice: activated is not emitted when the entries are set from the model.
    connect(this, &QComboBox::activated, this, &DrivePicker::userPicked);
    refresh();
}

QString DrivePicker::entryText(const PvVolume& volume) {
    // The note follows the name, so a long name can give way before it.
    return volume.provisioned ? volume.name : volume.name + tr("  (not set up yet)");
}

QSize DrivePicker::minimumSizeHint() const {
    // The contents ask for the picker's width; the layout may give it less.
    const QSize contents = FittedPicker::minimumSizeHint();
    const int usual = fontMetrics().horizontalAdvance(QLatin1Char('x')) * usualCharacters;
    return {std::min(contents.width(), usual), contents.height()};
}

void DrivePicker::refresh() {
    QList<Entry> entries;
    for (const PvVolume& volume : choice_.volumes()) {
        const QString text = entryText(volume);
        // A long name gives way; "(not set up yet)" stays.
        entries.append({text, text.mid(volume.name.size()), volume.root});
    }
    if (entries.isEmpty()) entries.append({noDrivesText(), QString(), QString()});
    const int chosen = choice_.root() ? indexOf(entries, *choice_.root()) : -1;
    setEntries(entries, std::max(chosen, 0));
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
    FittedPicker::showEvent(event);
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
