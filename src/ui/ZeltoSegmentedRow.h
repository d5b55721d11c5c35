#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

// A row of segments of which exactly one is chosen, as a customer's file
// switches between its tabs. The first segment starts chosen.
class ZeltoSegmentedRow final : public QWidget {
    Q_OBJECT
public:
    // `label` is the row's spoken name.
    ZeltoSegmentedRow(const QStringList& titles, const QString& label, QWidget* parent = nullptr);

    int current() const;
    QAbstractButton* segment(int index) const;

Q_SIGNALS:
    // A person chose the segment at `index`.
    void selected(int index);

private:
    QButtonGroup* m_group;
};
