#include "account/AccountTab.h"

#include "account/AccountModel.h"
#include "widgets/Style.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace {

QLineEdit* field(const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    return edit;
}

// Sets the field from the model, unless it already holds that text (keeping the cursor where
// the person is typing), without announcing it back.
void setField(QLineEdit* edit, const QString& text) {
    if (edit->text() == text) return;
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

} // namespace

AccountTab::AccountTab(AccountModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    QVBoxLayout* column = Style::tabColumn(this, tr("Account"));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    column->addWidget(Style::statusLabel(this, explanation()));

    column->addLayout(makeSignInRow());
    column->addLayout(makeStatusRow());
    column->addStretch(1);
    wire();
}

QLayout* AccountTab::makeSignInRow() {
    auto* signInRow = new QHBoxLayout;
    email_ = field(tr("Email"), this);
    password_ = field(tr("Password"), this);
    password_->setEchoMode(QLineEdit::Password);
    signIn_ = Style::button(tr("Sign in"), this);
    signInRow->addWidget(email_, 1);
    signInRow->addWidget(password_, 1);
    signInRow->addWidget(signIn_);
    return signInRow;
}

QLayout* AccountTab::makeStatusRow() {
    auto* statusRow = new QHBoxLayout;
    status_ = Style::statusLabel(this);
    status_->setObjectName(u"status"_s);
    signOut_ = Style::button(tr("Sign out"), this);
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(signOut_);
    return statusRow;
}

void AccountTab::wire() {
    Style::tabOrder({email_, password_, signIn_, signOut_});

    connect(email_, &QLineEdit::textEdited, &model_, &AccountModel::setEmail);
    connect(password_, &QLineEdit::textEdited, &model_, &AccountModel::setPassword);
    // Return in either field signs in, as the button does.
    connect(email_, &QLineEdit::returnPressed, this, &AccountTab::signIn);
    connect(password_, &QLineEdit::returnPressed, this, &AccountTab::signIn);
    connect(signIn_, &QPushButton::clicked, this, &AccountTab::signIn);
    connect(signOut_, &QPushButton::clicked, &model_, &AccountModel::signOut);
    connect(&model_, &ObservableModel::changed, this, &AccountTab::refresh);
    refresh();
}

void AccountTab::refresh() {
    setField(email_, model_.email());
    setField(password_, model_.password());
    status_->setText(model_.accountStatus());
    signIn_->setEnabled(!model_.busy());
}

void AccountTab::signIn() {
    if (model_.busy()) return; // Return in a field while the answer is awaited
    // The flow runs on by itself on the main thread and checks that the model is still there
    // after each wait, so the task handle need not be kept.
    model_.signIn();
}
