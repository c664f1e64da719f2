#pragma once

// "汇兑损益": the currencies picked on the first page, the trial
// calculation on the second (totals per currency at month end, whose rate
// can be changed, or the documents of a cleared foreign balance), posted
// and vouchered. frmDetail shows the month-end items per document.

#include "transfers/exchange.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class SuperGrid;

class frmHDSY : public QDialog
{
    Q_OBJECT
public:
    explicit frmHDSY(QWidget *parent = nullptr);
    ~frmHDSY() override;

    void tickAll(bool on);
    void next();
    void back();
    void ok();
    void showDetail();
    // The month-end items, as the detail window reads them.
    const QVector<ExchangeGainLoss::Item> &items() const { return m_items; }
    QStringList currenciesShown() const;
    void done(int result) override;

public slots:
    void PrnSet(int prntype);

private:
    void toggle(SuperGrid *grid, int row, int col);
    // Takes the rate typed for a row of the totals: false with its message.
    bool takeRate(int row, const QString &text);
    static bool rateLooksIntended(const ExchangeGainLoss::Totals &before, const ExchangeGainLoss::Totals &after,
                                  double rate);
    void fillTotals();
    // Every currency shown has a month-end rate: false, with its message
    // and the rate cell focused, when one has none.
    bool checkRates();
    void updateOk();
    void showPage(int page);

    QLineEdit *Edit1 = nullptr;
    QToolButton *cmdDate = nullptr;
    SuperGrid *SuperGrid1 = nullptr, *SuperGrid2 = nullptr, *SuperGrid3 = nullptr;
    QPushButton *cmdAll = nullptr, *cmdNone = nullptr, *cmdPrint = nullptr, *cmdDetail = nullptr;
    QPushButton *cmdBack = nullptr, *cmdNext = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr;
    bool m_monthEnd = true;
    QDate m_date;
    QVector<ExchangeGainLoss::Item> m_items;
    QString m_task;
};

// "汇兑损益明细": the items of one currency, lines of a document summed.
class frmDetail : public QDialog
{
    Q_OBJECT
public:
    explicit frmDetail(const frmHDSY &owner, QWidget *parent = nullptr);
    void fill(const QString &currency);

private:
    const frmHDSY &m_owner;
    QComboBox *Combo1 = nullptr;
    SuperGrid *SuperGrid1 = nullptr;
};
