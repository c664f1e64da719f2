#pragma once

#include "common/shownrows.h"
#include "settlement/writeoffmidrates.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class SuperGrid;

// "对应币种汇率": per intermediate currency, the rate of every currency to
// it and to the local currency, and the error a conversion may leave.
// Read-only while a write-off through the intermediate currency runs.
class FrmHlset : public QDialog
{
    Q_OBJECT
public:
    // The settlement's currency and rate: its row always shows that rate.
    FrmHlset(const QString &settleExch, double settleRate, bool bReadOnly, QWidget *parent = nullptr);
    ~FrmHlset() override;

    bool bReadOnly = false;

    // The intermediate currency the user chose last (the local one when none).
    static QString midExch();
    static void setMidExch(const QString &name);

    void LoadMidRates();        // the grid for the chosen intermediate currency
    void ok();

    // Ends the rights task the caller began for the window, once.
    void setTask(const QString &task) { m_task = task; }

private:
    void showRows();
    void cellCheck(QString &text, int &cancel, int row, int col);

    QString m_settleExch;
    double m_settleRate = 1;
    QString m_task;
    QComboBox *m_mid = nullptr;
    QLineEdit *m_error = nullptr;
    SuperGrid *m_grid = nullptr;
    QVector<MidExchRow> m_rows;
    ShownRows m_shown;   // the stored rates as read, which the save compares
};
