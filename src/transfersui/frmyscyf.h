#pragma once

// "应付冲应收" ("应收冲应付" on the receivables side): a vendor's payables
// against a customer's receivables, or prepayments against advance
// receipts, picked by hand or taken automatically up to a total.

#include "transfers/payrecoffset.h"
#include "transfersui/offsetframe.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class SuperGrid;

class frmYscyf : public QDialog
{
    Q_OBJECT
public:
    explicit frmYscyf(QWidget *parent = nullptr);
    ~frmYscyf() override;

    enum { ColMain = 0, ColLine = 1, ColType = 2, ColId = 3, ColDate = 4, ColInv = 5, ColBalance = 6, ColAmount = 7,
           ColDigest = 8, Cols = 9 };

    void find(bool own);        // cmdFindAr, cmdFindAp
    void assign();              // 分摊
    void ok();
    void automatic();           // cmdAuto
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The controls and state of one list.
    struct List
    {
        bool own = true;
        QLineEdit *dw = nullptr, *dept = nullptr, *person = nullptr, *rate = nullptr;
        QComboBox *currency = nullptr;
        SuperGrid *grid = nullptr;
        QVector<PayRecOffset::OpenDoc> docs;
        QString money;          // the currency the list was read in
        bool byProduct = false;
        std::unique_ptr<OffsetFrame::CounterpartyLock> lock;
    };

    void buildPage(List &list);
    bool checkField(QLineEdit *field);
    void pressButton(QLineEdit *field);
    void currencyChosen(List &list);
    QString codeOf(const List &list, const QString &text) const;
    QString shownName(const List &list, const QString &text) const;
    PayRecOffset::Kind kind() const;
    PayRecOffset::Search searchOf(const List &list) const;
    bool prepareSearch(List &list);
    void fill(List &list, const QVector<PayRecOffset::OpenDoc> &docs);
    void empty(List &list);
    void sum(List &list);
    // The cell check of an amount; false with the refusal shown.
    bool checkAmount(List &list, int row, QString &text);
    void netRedLines(List &list, int row);
    bool commitEdits();
    void optionsEnabled(bool enabled);
    void book(const PayRecOffset::Offset &offset);

    QLineEdit *Edit1 = nullptr, *txtTotal = nullptr;
    QToolButton *cmdDate = nullptr;
    QRadioButton *Opt1 = nullptr, *Opt2 = nullptr;
    QCheckBox *chkSign = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QLabel *Label13 = nullptr;
    QPushButton *cmdAuto = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr;
    List m_own, m_other;
    QHash<QLineEdit *, QToolButton *> m_buttons;
    QString m_task;
};
