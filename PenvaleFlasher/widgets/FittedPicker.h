// A drop-down picker whose closed face shows as much of the chosen entry as its width allows:
// the front of the entry is shortened, its kept end (a size and an id, a drive's state) is
// always shown whole. The list that opens shows every entry whole. The width comes from the
// layout, never from a long entry.
#pragma once

#include <QComboBox>
#include <QString>

class FittedPicker : public QComboBox {
    Q_OBJECT

public:
    // The entries a picker should be able to show whole before it shortens them.
    static constexpr int usualCharacters = 24;

    explicit FittedPicker(QWidget* parent = nullptr);

    // Adds an entry whose text ends with keptEnd.
    void addEntry(const QString& text, const QString& keptEnd, const QVariant& data);
    // What the closed picker shows of the chosen entry.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int room() const;
};
