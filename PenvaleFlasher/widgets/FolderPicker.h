// Asking a person for a folder. Screens call the interface, so their tests answer with a stand-in
// and never open a dialog; DialogFolderPicker is the real one.
#pragma once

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
public:
    std::optional<QString> pick(QWidget* parent, const QString& current) override;

    // The dialog pick() runs, set up but not shown.
    static std::unique_ptr<QFileDialog> dialog(QWidget* parent, const QString& current = {});

    static inline const QString message = QStringLiteral("Where should copies of your writing go?");
    static inline const QString acceptLabel = QStringLiteral("Choose");
};
