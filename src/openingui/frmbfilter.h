#pragma once

// "期初余额--查询": the conditions of the opening-balance list. Its OK opens
// the list (or reloads the open one); Cancel before the list exists ends
// the opening-balance task.

#include "opening/openinglist.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class frmBegin;

// What the dialog shows, kept by the list for its next Filter.
struct OpeningFilterState
{
    QHash<QString, QString> texts;   // by field name
    int kind = 0, type = 0, currency = 0, direction = 0;
    QString dwCode, deptCode, personCode, itemCode, lastSubject;
};

class frmbFilter : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool bReadOnly MEMBER bReadOnly)
public:
    explicit frmbFilter(QWidget *parent = nullptr, frmBegin *list = nullptr);
    ~frmbFilter() override;

    bool bReadOnly = false;

    void restore(const OpeningFilterState &state);
    OpeningFilterState state() const;
    // The conditions as the list applies them.
    OpeningFilterFields fields() const;

    void sure();

protected:
    // The locate dialog: single values, no digest, OK finds a row.
    frmbFilter(QWidget *parent, frmBegin *list, bool locate);
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void kindChosen();
    void typeChosen();
    bool check(QWidget *field);
    // A field that shows a name and keeps a code: a typed code or name
    // becomes the kept code; an unknown text keeps the last one.
    bool codedField(QLineEdit *field, QString &kept, const QString &what,
                    const std::function<QString(const QString &)> &codeOf,
                    const std::function<QString(const QString &)> &nameOf);
    void pick(QWidget *field);
    QLineEdit *edit(const char *name, bool picker = false);

    void build();
    void locate();

    frmBegin *m_list = nullptr;
    bool m_locate = false;
    bool m_confirmed = false;
    QComboBox *CboVouchName = nullptr;
    QComboBox *CboVouchType = nullptr;
    QComboBox *cboExchName = nullptr;
    QComboBox *CboDirection = nullptr;
    QLineEdit *txtKm = nullptr, *txtDwName = nullptr, *txtDept = nullptr, *txtPsn = nullptr, *TxtItem = nullptr;
    QLineEdit *txtVouchCode = nullptr, *txtVouchCode1 = nullptr, *txtVouchDate = nullptr, *txtVouchDate1 = nullptr;
    QLineEdit *txtWbAmount = nullptr, *txtWbAmount1 = nullptr, *txtBaseAmount = nullptr, *txtBaseAmount1 = nullptr;
    QLineEdit *txtDigest = nullptr;
    QPushButton *cmdSure = nullptr;
    QPushButton *cmdCancel = nullptr;
    QList<QWidget *> m_order;
    QStringList m_typeCodes;
    QString SelDwCode, SelDeptCode, SelPersonCode, SelItemCode, LastValidKm;
};

// "期初余额--定位": finds one opening document by its values and moves the
// list to its row; the filter dialog's fields with single values.
class frmJDQuery : public frmbFilter
{
    Q_OBJECT
public:
    explicit frmJDQuery(frmBegin *list, QWidget *parent = nullptr) : frmbFilter(parent, list, true) {}
};
