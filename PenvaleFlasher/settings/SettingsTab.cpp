/*
 * Builds the settings page as one column of widgets and keeps it in step with two models, one for
 * updates and one for backups. User actions go from a widget to a model; what comes back is shown
 * by refresh, which reads both models again after each changed signal. The constructor creates the
 * widgets before wire connects them and calls refresh for the first time, since refresh touches
 * widgets of both sections. The cloud folder buttons are rebuilt at run time, when the list of
 * services differs from the one on show.
 */
#include "settings/SettingsTab.h"

#include "backup/BackupModel.h"
#include "settings/SettingsModel.h"
#include "widgets/FolderPicker.h"
#include "widgets/PathLabel.h"
#include "widgets/Style.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int inset = 18;       // around the column
constexpr int itemSpacing = 14; // between the column's items
constexpr int notesHeight = 64; // the notes' scrolling area
constexpr int notesInset = 6;   // between the notes box's border and its text

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = Style::label(text, parent);
    label->setFont(font);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    return textLabel(text, Style::font(13, QFont::Bold), parent);
}

// A paragraph in the dimmed colour that wraps rather than being cut off.
QLabel* secondaryParagraph(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = textLabel(text, font, parent);
    label->setWordWrap(true);
    Style::makeSecondary(label);
    return label;
}

QCheckBox* switchNamed(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    return box;
}

// Shows a model's value without emitting toggled. That signal is wired to the models, so without
// the blocker a refresh that changed a box would call setAutomatic or switchAutomatic as if the
// user had clicked it.
void setChecked(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

} // namespace

// The notes of the update on offer: a selectable text scrolling in a fixed height, on a light
// box with a thin border. The box's colours are fixed, so its text is dark in any palette.
class SettingsTab::NotesBox : public QWidget {
public:
    explicit NotesBox(QWidget* parent)
        : QWidget(parent)
        , text_(new QPlainTextEdit(this)) {
        setObjectName(u"notes"_s);
        auto* layout = new QVBoxLayout(this);
        // 1 for the border and 6 for the gap make a margin of 7 on each side, which keeps the text
        // off the line that paintEvent draws. With the text fixed at 64, the box comes to a height
        // of 78.
        const int edge = borderWidth + notesInset;
        layout->setContentsMargins(edge, edge, edge, edge);
        layout->addWidget(text_);

        text_->setAccessibleName(SettingsTab::tr("Release notes"));
        text_->setReadOnly(true);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text_->setFrameShape(QFrame::NoFrame);
        text_->setFont(Style::font(11));
        text_->setFixedHeight(notesHeight);
        text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The layout's margin is the whole gap; the document's own would add to it.
        text_->document()->setDocumentMargin(0);
        text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QPalette palette = text_->palette();
        palette.setColor(QPalette::Base, background());
        palette.setColor(QPalette::Text, Qt::black);
        text_->setPalette(palette);
    }

    QPlainTextEdit* text() const { return text_; }

    void setNotes(const QString& notes) {
        // The same notes again keep their scroll position and selection.
        if (text_->toPlainText() != notes) text_->setPlainText(notes);
    }

    static QColor background() { return Style::sRGB(0.98, 0.98, 0.98); }
    static QColor border() { return Style::sRGB(0.85, 0.85, 0.85); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), background());
        painter.setPen(QPen(border(), borderWidth));
        // A one-pixel pen draws a rectangle one pixel wider and taller than its size. In a box 100
        // wide the right edge would fall on column 100, outside the widget; shrunk by one, it
        // falls on 99.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    static constexpr int borderWidth = 1;
    QPlainTextEdit* text_;
};

SettingsTab::SettingsTab(SettingsModel& model, BackupModel& backup, QWidget* parent)
    : SettingsTab(model, backup, std::make_unique<DialogFolderPicker>(), parent) {}

SettingsTab::SettingsTab(SettingsModel& model, BackupModel& backup,
                         std::unique_ptr<FolderPicker> picker, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , backup_(backup)
    , picker_(std::move(picker)) {
    QVBoxLayout* column = Style::tabColumn(this, tr("Settings"));
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(itemSpacing);
    column->addWidget(secondaryParagraph(
        tr("Everything that stays set. The buttons that do something live on their own tabs; what "
           "they do it to is chosen here."),
        Style::statusFont(), this));
    addUpdateSection(column);

    auto* divider = new QFrame(this);
    divider->setObjectName(u"divider"_s);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    addBackupSection(column);
    column->addStretch(1);
    wire();
}

// Texts that depend on the model start empty here, and refresh fills them in.
void SettingsTab::addUpdateSection(QVBoxLayout* column) {
    column->addWidget(heading(tr("Keeping this app up to date"), this));

    version_ = textLabel(QString(), Style::statusFont(), this);
    version_->setObjectName(u"version"_s);
    column->addWidget(version_);

    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(Style::spacing);
    check_ = Style::button(tr("Check for updates now"), this);
    status_ = Style::statusLabel(this);
    status_->setObjectName(u"updateStatus"_s);
    checkRow->addWidget(check_, 0, Qt::AlignVCenter);
    checkRow->addWidget(status_, 1, Qt::AlignVCenter);
    column->addLayout(checkRow);

    updateAutomatic_ = switchNamed(tr("Check for updates automatically"), this);
    column->addWidget(updateAutomatic_);
    column->addWidget(secondaryParagraph(
        tr("Checks once a day, in the background, and says nothing at all if it cannot reach the "
           "server. Finding an update never installs it: you are asked first, every time."),
        Style::captionFont(), this));

    notes_ = new NotesBox(this);
    column->addWidget(notes_);
}

void SettingsTab::addBackupSection(QVBoxLayout* column) {
    column->addWidget(heading(tr("Backing up your writing"), this));

    auto* destinationRow = new QHBoxLayout;
    destinationRow->setSpacing(Style::spacing);
    destination_ = new PathLabel(this);
    destination_->setObjectName(u"destination"_s);
    destination_->setAccessibleName(tr("Backup folder"));
    destination_->setFont(Style::statusFont());
    // Reached with Tab too, so the path can be selected from the keyboard.
    destination_->setFocusPolicy(Qt::StrongFocus);
    choose_ = Style::button(tr("Choose..."), this);
    destinationRow->addWidget(destination_, 1, Qt::AlignVCenter);
    destinationRow->addWidget(choose_, 0, Qt::AlignVCenter);
    column->addLayout(destinationRow);

    found_ = secondaryParagraph(QString(), Style::captionFont(), this);
    found_->setObjectName(u"found"_s);
    column->addWidget(found_);

    // The row has a widget of its own, so one setVisible call hides or shows all its buttons.
    folders_ = new QWidget(this);
    folders_->setObjectName(u"cloudFolders"_s);
    folderRow_ = new QHBoxLayout(folders_);
    folderRow_->setContentsMargins(0, 0, 0, 0);
    folderRow_->setSpacing(Style::spacing);
    // This stretch stays the last item and pushes the buttons to the left. refreshFolderButtons
    // relies on it when it inserts at count() - 1.
    folderRow_->addStretch(1);
    column->addWidget(folders_);

    backupAutomatic_ =
        switchNamed(tr("Copy new writing automatically, while this app is open"), this);
    column->addWidget(backupAutomatic_);
}

void SettingsTab::wire() {
    connect(check_, &QPushButton::clicked, this, &SettingsTab::checkNow);
    connect(updateAutomatic_, &QCheckBox::toggled, &model_, &SettingsModel::setAutomatic);
    connect(choose_, &QPushButton::clicked, this, &SettingsTab::chooseFolder);
    connect(backupAutomatic_, &QCheckBox::toggled, &backup_, &BackupModel::switchAutomatic);
    connect(&model_, &ObservableModel::changed, this, &SettingsTab::refresh);
    connect(&backup_, &ObservableModel::changed, this, &SettingsTab::refresh);
    // The first filling; without it the labels would stay empty until one of the models changed.
    refresh();
}

SettingsTab::~SettingsTab() = default;

// Names are compared exactly and come back in the order of CloudServices::all(), whatever the
// order of services.
QStringList SettingsTab::missing(const QList<CloudFolder>& services) {
    QStringList names;
    for (const CloudService& known : CloudServices::all()) {
        const bool found = std::any_of(services.begin(), services.end(), [&](const CloudFolder& f) {
            return f.service == known.name;
        });
        if (!found) names.append(known.name);
    }
    return names;
}

// Has one wording for nothing found, one for every known service found and one for a mix. If
// missing returns Dropbox and Box, the line ends in "not installed: Dropbox, Box".
QString SettingsTab::foundLine(const QList<CloudFolder>& services) {
    if (services.isEmpty())
        return tr("No cloud folders found. Install Dropbox, OneDrive, Google Drive, iCloud or Box "
                  "and their folder appears here; any folder works meanwhile.");
    const QStringList notInstalled = missing(services);
    if (notInstalled.isEmpty()) return tr("Found on this computer");
    return tr("Found on this computer  -  not installed: %1").arg(notInstalled.join(u", "_s));
}

// Runs after a change of either model, which during a download can mean each new percentage. So it
// may be repeated at any time: the notes and the folder buttons, which hold a scroll position, a
// selection or the focus, are left alone when their content is the same.
void SettingsTab::refresh() {
    const QString version = tr("This is version %1.").arg(model_.version());
    version_->setText(version);
    version_->setAccessibleName(version);
    check_->setEnabled(!model_.busy());
    status_->setText(model_.status());
    status_->setAccessibleName(model_.status());
    setChecked(updateAutomatic_, model_.automatic());

    const std::optional<UpdateInfo>& offer = model_.found();
    // An offer without notes hides the box just as no offer does. The old text stays in the hidden
    // box and is replaced before the box shows for another offer.
    const bool withNotes = offer && !offer->notes.isEmpty();
    if (withNotes) notes_->setNotes(offer->notes);
    notes_->setVisible(withNotes);

    const QString& destination = backup_.destination();
    destination_->setPath(destination.isEmpty() ? BackupModel::noFolderText() : destination);
    const QString found = foundLine(backup_.services());
    found_->setText(found);
    found_->setAccessibleName(found);
    refreshFolderButtons();
    setChecked(backupAutomatic_, backup_.automatic());
}

void SettingsTab::refreshFolderButtons() {
    const QList<CloudFolder>& services = backup_.services();
    // Comes before the comparison, because an empty list may equal the one on show and the empty
    // row must still be hidden.
    folders_->setVisible(!services.isEmpty());
    // An unchanged list keeps its buttons, so one with the keyboard focus does not lose it when
    // only a status text changed.
    if (services == shownFolders_) return;
    shownFolders_ = services;
    // Later, not now: the old buttons may be inside their own clicked signal.
    for (QPushButton* old : std::as_const(folderButtons_)) {
        // Leaving the layout and hiding take effect at once, so the old buttons do not stand
        // beside the new ones until the event loop deletes them.
        folderRow_->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    folderButtons_.clear();
    // Qt puts a new widget at the end of the tab order, which would be after the backup switch.
    // Linking each button to the one before gives, for two services, the choose button, first
    // folder, second folder, backup switch. With no services the choose button leads straight to
    // the switch.
    QWidget* previous = choose_;
    for (const CloudFolder& folder : services) {
        QPushButton* button = Style::button(folder.service, folders_);
        Style::setPlainToolTip(button, folder.path);
        button->setAccessibleDescription(folder.path);
        // The path is captured by value, since folder is a reference that ends with this loop and
        // the click comes later.
        connect(button, &QPushButton::clicked, this,
                [this, path = folder.path] { backup_.choose(path); });
        // With only the stretch in the row, count() is 1 and the first button goes to index 0. The
        // second finds count() at 2 and goes to index 1, between the first and the stretch.
        folderRow_->insertWidget(folderRow_->count() - 1, button);
        button->show(); // the row may be on screen already
        folderButtons_.append(button);
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, backupAutomatic_);
}

void SettingsTab::checkNow() {
    // The button is disabled while the model is busy, but the model's own checkNow does not test
    // for it. This keeps a check from starting beside a running check or update.
    if (model_.busy()) return;
    // The check runs on by itself on the main thread and checks that the model is still there
    // after its wait, so the task handle need not be kept.
    model_.checkNow();
}

void SettingsTab::chooseFolder() {
    // No folder picked leaves the destination as it was. The label is not set here, since refresh
    // reads the path from the model.
    if (const std::optional<QString> folder = picker_->pick(this, backup_.destination()))
        backup_.choose(*folder);
}
