// A drop-down picker whose closed face shows as much of the chosen entry as its width allows:
// the front of the entry is shortened, its kept end (a size and an id, a drive's state) is
// always shown whole. The list that opens shows every entry whole. The width comes from the
// layout, never from a long entry.
#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>

class FittedPicker : public QComboBox {
    Q_OBJECT

public:
    // The entries a picker should be able to show whole before it shortens them.
    static constexpr int usualCharacters = 24;

    explicit FittedPicker(QWidget* parent = nullptr);

    // An entry: its text, which ends with keptEnd, and what it stands for.
    struct Entry {
        QString text;
        QString keptEnd;
        QVariant data;

        bool operator==(const Entry&) const = default;
    };

    // Shows these entries with the one at current chosen (-1: none), without announcing either:
    // a model's state shown is no person's pick. The entries are replaced only when they differ,
    // so a list that is open stays as it is.
    void setEntries(const QList<Entry>& entries, int current);
    // The index of the first entry standing for data; -1: none.
    static int indexOf(const QList<Entry>& entries, const QVariant& data);
    // What the closed picker shows of the chosen entry.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int room() const;
};
