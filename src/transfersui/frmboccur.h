#pragma once

// The bad-debt occurrence: the conditions (frmBoccur) and the list of a
// customer's receivables to write off (frmBlost). Both share one run: the
// customer lock, the rights task and the values of the last search, kept
// until the last of the two windows goes.

#include "kit/money.h"
#include "transfers/baddebts.h"
#include "transfersui/offsetframe.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <memory>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class SuperGrid;
class frmBlost;

// What the occurrence's conditions and its list share while either is open.
struct OccurRun
{
    ~OccurRun();
    // The customer held while its receivables are listed; the same customer
    // typed another way keeps it.
    OffsetFrame::CounterpartyLock lock{QStringLiteral("90"), MsgStyle::Information, QStringLiteral("坏账")};
    QString task = QStringLiteral("AR050602");
    // The last search that went through: the confirmation posts with these.
    QString custCode, currency, deptCode, person;
    QDate date;
    double rate = 0;
    QPointer<frmBlost> results;
};

class frmBoccur : public QDialog
{
    Q_OBJECT
public:
    explicit frmBoccur(QWidget *parent = nullptr);
    frmBoccur(std::shared_ptr<OccurRun> run, QWidget *parent);

    void cmdOk_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    bool checkField(QLineEdit *field);
    void pressButton(QLineEdit *field);
    void fillTypes();
    void toggleConditions();
    bool checkDate(QLineEdit *field, const QString &words);
    bool readConditions(BadDebts::OccurSearch &search);

    std::shared_ptr<OccurRun> m_run;
    QHash<QLineEdit *, QToolButton *> m_buttons;
    QLineEdit *m_date = nullptr, *m_cust = nullptr, *m_dept = nullptr, *m_person = nullptr;
    QComboBox *Combo1 = nullptr, *CboVouchName = nullptr, *Combo2 = nullptr;
    QLineEdit *edtRate = nullptr;
    QLineEdit *txtBh1 = nullptr, *txtBh2 = nullptr, *txtDate1 = nullptr, *txtDate2 = nullptr;
    QLineEdit *txtDqr1 = nullptr, *txtDqr2 = nullptr, *txtye1 = nullptr, *txtye2 = nullptr;
    QWidget *m_more = nullptr;
    QPushButton *cmdSuper = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr;
};

class frmBlost : public QWidget
{
    Q_OBJECT
public:
    frmBlost(std::shared_ptr<OccurRun> run, QWidget *parent);

    void fill(const QVector<BadDebts::OccurDoc> &docs);
    const BadDebts::OccurList &list() const { return m_list; }

public slots:
    void TBReDraw();
    void Toolbar1_ButtonClick(const QString &key);

private:
    void toggle(int row);
    void checkAmount(int row, QString &text, int &cancel);
    void showRows();
    void confirm();
    int totalRow() const;

    std::shared_ptr<OccurRun> m_run;
    BadDebts::OccurList m_list;
    QToolBar *Toolbar1 = nullptr;
    SuperGrid *SuperGrid1 = nullptr;
};
