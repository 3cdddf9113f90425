/*
 * Builds the release notes sheet in one pass in the constructor; afterwards the only behaviour
 * left is the finished signal, which passes any way of closing on to the owner's callback.
 */
#include "settings/UpdateNotes.h"

#include "widgets/Style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int inset = 18;
constexpr int notesWidth = 420;
constexpr int notesHeight = 200;

} // namespace

UpdateNotes::UpdateNotes(UpdateInfo info, std::function<void()> close, QWidget* parent)
    : QDialog(parent)
    , info_(std::move(info))
    , close_(std::move(close)) {
    setWindowFlag(Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    // Reads the member, because the parameter info was already moved from in the initialiser list.
    const QString title = titleText(info_.version);
    setWindowTitle(title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(Style::spacing);
    // The sheet keeps to its layout's size and cannot be resized: at least 420 + 2 * 18 = 456
    // wide.
    column->setSizeConstraint(QLayout::SetFixedSize);
    QLabel* heading = Style::label(title, this);
    heading->setObjectName(u"title"_s);
    heading->setFont(Style::font(15, QFont::Bold));
    column->addWidget(heading, 0, Qt::AlignLeft);

    auto* notes = new QPlainTextEdit(info_.notes.isEmpty() ? noNotesText() : info_.notes, this);
    notes->setObjectName(u"notes"_s);
    notes->setAccessibleName(tr("Release notes"));
    notes->setFont(Style::font(12));
    notes->setReadOnly(true);
    // Must follow setReadOnly, which resets these flags itself; keyboard selection could be lost
    // otherwise.
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes->setFixedSize(notesWidth, notesHeight);
    column->addWidget(notes);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* closeButton = Style::button(closeText(), this);
    closeButton->setDefault(true);
    row->addWidget(closeButton);
    column->addLayout(row);

    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Accept and reject both end in finished, so close_ runs from one place. The sheet is already
    // hidden by then, so UpdateBanner::refreshNotes, reached through the model, does not reject it
    // again.
    connect(this, &QDialog::finished, this, [this] {
        if (close_) close_();
    });
}

QString UpdateNotes::titleText(const QString& version) {
    return tr("What's new in %1").arg(version);
}
