#pragma once

// The yearly bad-debt provision: frmBpre by a percentage of the
// receivables balance or of the sales, frmAge by the overdue amounts of
// the aging intervals. Both confirm the provision into the parameter row
// and offer its voucher.

#include "transfers/baddebtprovision.h"

#include <QDialog>
#include <QHash>

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class SuperGrid;

// The toolbar, printing and confirmation both windows share.
class ProvisionDialog : public QDialog
{
    Q_OBJECT
public:
    ~ProvisionDialog() override;
    void done(int result) override;

public slots:
    void PrnSet(int prntype);
    void TBReDraw();
    // A toolbar button by key: "print", "preview", "out", "jz", "help",
    // "exit" or "quit".
    void Toolbar1_ButtonClick(const QString &key);

protected:
    ProvisionDialog(const QString &name, const QString &exitKey, QWidget *parent);
    QAction *button(const QString &key) const;
    // Finishes the grid's edit; false while a refused value stands.
    virtual bool finishEdit() = 0;
    virtual void confirm() = 0;
    // Reads the figures afresh and shows them.
    virtual void fill() = 0;
    // Records the provision on the figures it was worked out on, closes and
    // offers the voucher; false when the record was refused (its message
    // shown, and the window filled again when a figure had moved).
    bool record(Money amount, const BadDebtProvision::Basis &basis);

    QToolBar *Toolbar1 = nullptr;
    SuperGrid *SuperGrid1 = nullptr;

private:
    QString m_exitKey;
    QString m_task = QStringLiteral("AR050601");
};

// "应收账款百分比法" (five columns) or "销售收入百分比法" (three): the base,
// the rate, the provision and, by the balance, this year's change.
class frmBpre : public ProvisionDialog
{
    Q_OBJECT
public:
    explicit frmBpre(QWidget *parent = nullptr);
    bool bySales() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool finishEdit() override;
    void confirm() override;
    void fill() override;

private:
    bool takeBase(QString &text);
    void computeProvision(Money base);

    QLabel *Label1 = nullptr;
    bool m_filled = false;
    bool m_rateGiven = false;
    double m_rate = 0;
    Money m_readBase, m_readRemain;    // as the last fill read them
};

// "账龄分析法": each interval's overdue balance and its provision, the
// provision balance and what this year adds.
class frmAge : public ProvisionDialog
{
    Q_OBJECT
public:
    explicit frmAge(QWidget *parent = nullptr);

protected:
    bool finishEdit() override;
    void confirm() override;
    void fill() override;

private:
    void takeBalance(int row, QString &text);
    void sumProvisions();

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    // As the last fill read them: the intervals with their overdue sums
    // (grid rows from 1) and the provision balance.
    QVector<BadDebtProvision::Interval> m_intervals;
    QVector<Money> m_readSums;
    Money m_readRemain;
};
