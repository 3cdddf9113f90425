#include "history/HistoryTab.h"

#include "history/DocVersion.h"
#include "history/HistoryModel.h"
#include "widgets/DrivePicker.h"
#include "widgets/DriveRow.h"
#include "widgets/Style.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int listHeight = 120;
constexpr int documentsWidth = 200;
constexpr int paneHeight = 190;
constexpr int panePadding = 8;
constexpr int captionGap = 4; // between a caption and its list

// A small secondary caption naming the list below it.
QLabel* caption(const QString& text, const QString& key, QWidget* list) {
    QLabel* label = Style::fieldLabel(text, key, list);
    label->setFont(Style::captionFont());
    Style::makeSecondary(label);
    return label;
}

QListView* list(const QString& name) {
    auto* widget = new QListView;
    widget->setAccessibleName(name);
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->setUniformItemSizes(true);
    widget->setFont(Style::font(12));
    widget->setFixedHeight(listHeight);
    return widget;
}

// One of the two views of the text pane. The pane's light background is given as a number, not
// taken from the palette, so its text is dark in a dark palette too.
QPlainTextEdit* paneView(const QString& name) {
    auto* view = new QPlainTextEdit;
    view->setAccessibleName(name);
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setFont(Style::monospaced(11));
    view->setUndoRedoEnabled(false);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->document()->setDocumentMargin(panePadding);
    view->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Style::sRGB(0.98, 0.98, 0.98));
    palette.setColor(QPalette::Text, Style::sRGB(0.1, 0.1, 0.1));
    palette.setColor(QPalette::PlaceholderText, Style::sRGB(0.4, 0.4, 0.4));
    view->setPalette(palette);
    return view;
}

// Makes row the list's current and only selected row; -1: none. The list announces it, and the
// tab's handlers take it for the choice the model already holds.
void setCurrentRow(QListView* list, int row) {
    if (row < 0) {
        list->setCurrentIndex({});
        list->clearSelection();
    } else {
        list->setCurrentIndex(list->model()->index(row, 0));
    }
}

} // namespace

// Puts a text into a pane view a slice at a time: the first slice at once, so the first screen
// shows with the refresh, the rest between events, so a 4 MiB version or a comparison of ten
// thousand lines never holds the window up. A new fill drops what is left of the last one.
class HistoryTab::Filler : public QObject {
public:
    // A stretch of text in one colour; none: the view's own text colour.
    struct Piece {
        QString text;
        std::optional<QColor> colour;
    };

    explicit Filler(QPlainTextEdit* view)
        : QObject(view)
        , view_(view) {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { step(sliceChars); });
    }

    // Whether the pieces are lines, each ended by a line break (the last one excepted), or runs of
    // one text.
    enum class Pieces { runs, lines };

    // Replaces the view's text with the pieces.
    void fill(QList<Piece> pieces, Pieces kind) {
        view_->clear();
        pieces_ = std::move(pieces);
        next_ = 0;
        lines_ = kind == Pieces::lines;
        step(firstSliceChars);
        // The caret sat where the first slice went in and moved past it; the reader starts at the
        // top.
        view_->moveCursor(QTextCursor::Start);
        if (next_ < pieces_.size()) timer_.start();
    }

    // A text cut into slices at line ends, so each step lays out whole lines.
    static QList<Piece> slices(const QString& text) {
        QList<Piece> pieces;
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype end = text.indexOf(u'\n', from + firstSliceChars);
            const qsizetype to = end < 0 ? text.size() : end + 1;
            pieces.append({text.mid(from, to - from), std::nullopt});
            from = to;
        }
        return pieces;
    }

private:
    // About this many characters go in per step: a few milliseconds of work. Less at first, for
    // the first screen to show with the refresh.
    static constexpr qsizetype firstSliceChars = 16 * 1024;
    static constexpr qsizetype sliceChars = 128 * 1024;

    // Appends about this many characters more, one insertion per run of pieces of one colour.
    void step(qsizetype slice) {
        QTextCursor cursor(view_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        qsizetype chars = 0;
        while (next_ < pieces_.size() && chars < slice) {
            const std::optional<QColor> colour = pieces_[next_].colour;
            QString run;
            for (; next_ < pieces_.size() && pieces_[next_].colour == colour &&
                   chars + run.size() < slice;
                 next_++) {
                if (lines_ && next_ > 0) run += u'\n';
                run += pieces_[next_].text;
            }
            QTextCharFormat format;
            if (colour) format.setForeground(*colour);
            cursor.insertText(run, format);
            chars += run.size();
        }
        cursor.endEditBlock();
        if (next_ >= pieces_.size()) {
            timer_.stop();
            pieces_.clear();
        }
    }

    QPlainTextEdit* view_;
    QList<Piece> pieces_;
    qsizetype next_ = 0;
    bool lines_ = false;
    // A child, so that whoever waits for the screen to be finished (the screenshot mode) sees it.
    QTimer timer_{this};
};

// The rows of a list, each text made only when the view asks for it: a list of 300,000 versions
// costs the rows on screen, not an item per version.
class HistoryTab::Rows : public QAbstractListModel {
public:
    using Text = std::function<QString(int)>;
    using QAbstractListModel::QAbstractListModel;

    // Now count rows, row i reading text(i).
    void reset(qsizetype count, Text text) {
        beginResetModel();
        count_ = int(count);
        text_ = std::move(text);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= count_) return {};
        if (role == Qt::DisplayRole) return text_(index.row());
        // The tooltip is the whole row, where the list cuts it short, never read as markup.
        if (role == Qt::ToolTipRole) return Style::plainToolTip(text_(index.row()));
        return {};
    }

private:
    int count_ = 0;
    Text text_;
};

HistoryTab::HistoryTab(HistoryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    QVBoxLayout* column = Style::tabColumn(this, tr("History"));
    column->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto* drive = new DriveRow(model_.drives(), this);
    picker_ = drive->picker();
    refreshButton_ = drive->refresh();
    column->addLayout(drive);
    column->addLayout(makeLists());
    column->addWidget(makePane());
    column->addLayout(makeButtons());

    status_ = Style::statusLabel(this);
    // Named for the tests only: a screen reader reads what it says.
    status_->setObjectName(u"status"_s);
    column->addWidget(status_);
    column->addStretch();
    wire();
}

QLayout* HistoryTab::makeLists() {
    documents_ = list(tr("Documents"));
    documents_->setFixedWidth(documentsWidth);
    documentRows_ = new Rows(this);
    documents_->setModel(documentRows_);
    versions_ = list(tr("Versions"));
    versionRows_ = new Rows(this);
    versions_->setModel(versionRows_);
    auto* lists = new QHBoxLayout;
    lists->setSpacing(Style::spacing);
    for (QListView* widget : {documents_, versions_}) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(captionGap);
        // Alt+D and Alt+V, beside the tabs' own keys.
        stack->addWidget(caption(widget->accessibleName(),
                                 widget == versions_ ? tr("v", "mnemonic of Versions")
                                                     : tr("d", "mnemonic of Documents"),
                                 widget));
        stack->addWidget(widget);
        lists->addLayout(stack, widget == versions_ ? 1 : 0);
    }
    return lists;
}

// The text pane: a light frame holding the plain view or the comparison.
QWidget* HistoryTab::makePane() {
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    frame->setFixedHeight(paneHeight);
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::WindowText, Style::sRGB(0.85, 0.85, 0.85));
    framePalette.setColor(QPalette::Window, Style::sRGB(0.98, 0.98, 0.98));
    frame->setPalette(framePalette);
    frame->setAutoFillBackground(true);
    textView_ = paneView(tr("Version text"));
    // The user can select and copy the text, with the mouse or the keyboard.
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    comparisonView_ = paneView(tr("Comparison"));
    // The comparison lines are for reading only; the keys still scroll them.
    comparisonView_->setTextInteractionFlags(Qt::NoTextInteraction);
    comparisonView_->setContextMenuPolicy(Qt::NoContextMenu);
    textFill_ = new Filler(textView_);
    comparisonFill_ = new Filler(comparisonView_);
    pane_ = new QStackedLayout(frame);
    pane_->setContentsMargins(0, 0, 0, 0);
    pane_->addWidget(textView_);
    pane_->addWidget(comparisonView_);
    return frame;
}

QLayout* HistoryTab::makeButtons() {
    view_ = Style::button(tr("View"));
    compare_ = Style::button(tr("Compare with now"));
    putBack_ = Style::button(putBackText());
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Style::spacing);
    for (QPushButton* button : {view_, compare_, putBack_}) buttons->addWidget(button);
    buttons->addStretch();
    return buttons;
}

void HistoryTab::wire() {
    Style::tabOrder({picker_, refreshButton_, documents_, versions_, textView_, comparisonView_,
                     view_, compare_, putBack_});

    connect(&model_, &ObservableModel::changed, this, &HistoryTab::refresh);
    connect(refreshButton_, &QPushButton::clicked, &model_, &HistoryModel::rescan);
    connect(picker_, &DrivePicker::chosen, &model_, &HistoryModel::loadDocuments);
    connect(documents_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& row) { documentChosen(row.row()); });
    connect(versions_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& row) { versionChosen(row.row()); });
    connect(view_, &QPushButton::clicked, this,
            [this] { model_.showSelected(HistoryModel::Pane::text); });
    connect(compare_, &QPushButton::clicked, this,
            [this] { model_.showSelected(HistoryModel::Pane::comparison); });
    connect(putBack_, &QPushButton::clicked, this, &HistoryTab::confirmRestore);
    refresh();
}

QColor HistoryTab::colourOf(const LineColour& colour) {
    return Style::sRGB(colour.red, colour.green, colour.blue, colour.alpha);
}

QString HistoryTab::versionLabel(const DocVersion& version) {
    const QString kind = version.kind == u't'   ? tr("saved point")
                         : version.kind == u'x' ? tr("changed elsewhere")
                                                : tr("auto");
    QString label = version.when + u"   "_s + kind;
    if (!version.tag.isEmpty()) label += u"   "_s + version.tag;
    return label;
}

void HistoryTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the tab comes into view; not when the window returns from being minimised.
    if (!event->spontaneous()) model_.rescan();
}

void HistoryTab::refresh() {
    refreshDocuments();
    refreshVersions();
    refreshPane();
    putBack_->setEnabled(model_.selected().has_value());
    status_->setText(model_.status());
}

void HistoryTab::refreshDocuments() {
    const QStringList& documents = model_.documents();
    if (!documents.isSharedWith(shownDocuments_) && documents != shownDocuments_) {
        shownDocuments_ = documents;
        // A line break in a name would show one document as two rows.
        documentRows_->reset(documents.size(),
                             [documents](int row) { return Style::oneLine(documents[row]); });
    }
    const std::optional<QString>& chosen = model_.document();
    setCurrentRow(documents_, chosen ? int(documents.indexOf(*chosen)) : -1);
}

void HistoryTab::refreshVersions() {
    // A list already shown stays as it is, so a person's scrolling survives a refresh.
    const QList<DocVersion>& versions = model_.versions();
    if (!versions.isSharedWith(shownVersions_) && versions != shownVersions_) {
        shownVersions_ = versions;
        versionRows_->reset(versions.size(),
                            [versions](int row) { return versionLabel(versions[row]); });
    }
    setCurrentRow(versions_, selectedRow());
}

int HistoryTab::selectedRow() const {
    const std::optional<int32_t>& id = model_.selected();
    if (!id) return -1;
    const int current = versions_->currentIndex().row();
    if (current >= 0 && shownVersions_[current].id == *id) return current;
    // The last of the rows with that id, should the log repeat one.
    const auto found = std::find_if(shownVersions_.crbegin(), shownVersions_.crend(),
                                    [&](const DocVersion& version) { return version.id == *id; });
    return found == shownVersions_.crend() ? -1 : int(shownVersions_.crend() - found - 1);
}

void HistoryTab::refreshPane() {
    // Both views follow the model (it clears the one not shown); a text already shown is not
    // laid out again.
    if (model_.text() != shownText_) {
        shownText_ = model_.text();
        textFill_->fill(Filler::slices(shownText_), Filler::Pieces::runs);
    }
    if (model_.diffLines() != shownLines_) {
        shownLines_ = model_.diffLines();
        // One line per entry: a carriage return left inside a line shows as a blank, as the view
        // would break the line there.
        QList<Filler::Piece> pieces;
        pieces.reserve(shownLines_.size());
        for (const DiffLine& line : shownLines_)
            pieces.append(
                {line.text.contains(u'\r') ? QString(line.text).replace(u'\r', u' ') : line.text,
                 colourOf(line.colour)});
        comparisonFill_->fill(std::move(pieces), Filler::Pieces::lines);
    }
    for (QPlainTextEdit* view : {textView_, comparisonView_})
        view->setPlaceholderText(model_.paneNote());
    pane_->setCurrentWidget(model_.showingDiff() ? comparisonView_ : textView_);
}

void HistoryTab::documentChosen(int row) {
    if (row < 0 || row >= model_.documents().size()) return;
    const QString name = model_.documents()[row];
    if (model_.document() == name) return;
    model_.setDocument(name);
    model_.loadVersions();
}

void HistoryTab::versionChosen(int row) {
    if (row < 0 || row >= model_.versions().size()) return;
    const int32_t id = model_.versions()[row].id;
    if (model_.selected() == id) return;
    model_.setSelected(id);
    // Choosing another version keeps the mode: compared at once, or its text shown.
    model_.showSelected(model_.showingDiff() ? HistoryModel::Pane::comparison
                                             : HistoryModel::Pane::text);
}

void HistoryTab::confirmRestore() {
    if (!model_.selected() || confirming_) return;
    // The title is said in the body too: many window managers draw no title on a dialog.
    QMessageBox box(QMessageBox::Question, confirmTitle(), confirmTitle(), QMessageBox::NoButton,
                    this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(confirmText());
    QPushButton* putBack = box.addButton(Style::buttonText(putBackText()), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(Style::buttonText(cancelText()), QMessageBox::RejectRole);
    putBack->setAccessibleName(putBackText());
    cancel->setAccessibleName(cancelText());
    box.setDefaultButton(putBack);
    box.setEscapeButton(cancel);
    confirming_ = true;
    box.exec();
    confirming_ = false;
    if (box.clickedButton() == putBack) model_.revert();
}
