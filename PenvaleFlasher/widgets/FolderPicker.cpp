#include "widgets/FolderPicker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

std::unique_ptr<QFileDialog> DialogFolderPicker::dialog(QWidget* parent, const QString& current) {
    // A plain QFileDialog with none of the options that need Qt's own widgets (a proxy model,
    // an icon provider, DontUseNativeDialog), so the desktop's dialog is used where there is one.
    auto dialog = std::make_unique<QFileDialog>(parent, message());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, false); // "New Folder" stays offered
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, acceptLabel());
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!current.isEmpty() && QFileInfo(current).isDir()) dialog->setDirectory(current);
    return dialog;
}

std::optional<QString> DialogFolderPicker::pick(QWidget* parent, const QString& current) {
    const std::unique_ptr<QFileDialog> asking = dialog(parent, current);
    if (asking->exec() != QDialog::Accepted) return std::nullopt;
    const QList<QUrl> urls = asking->selectedUrls();
    // The portal answers with URLs; only a folder on this computer can take copies.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return path;
}
