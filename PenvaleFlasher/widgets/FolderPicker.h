// Asking a person for a folder. Screens call the interface, so their tests answer with a stand-in
// and never open a dialog; DialogFolderPicker is the real one.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

class FolderPicker {
public:
    virtual ~FolderPicker() = default;

    // The folder chosen, or none when the person cancelled. Opens at current when that is a
    // folder. Blocks until they answer.
    virtual std::optional<QString> pick(QWidget* parent, const QString& current) = 0;
};

// A modal folder dialog: folders only, new folders allowed, confirmed with "Choose". Where the
// desktop offers its own dialog (the portal, GTK, KDE) that one opens; otherwise Qt's.
class DialogFolderPicker : public FolderPicker {
    Q_DECLARE_TR_FUNCTIONS(DialogFolderPicker)

public:
    std::optional<QString> pick(QWidget* parent, const QString& current) override;

    // The dialog pick() runs, set up but not shown.
    static std::unique_ptr<QFileDialog> dialog(QWidget* parent, const QString& current = {});

    static QString message() { return tr("Where should copies of your writing go?"); }
    static QString acceptLabel() { return tr("Choose"); }
};
