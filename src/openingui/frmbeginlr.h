#pragma once

#include "opening/openingcard.h"
#include "opening/openingsave.h"

#include <QWidget>
#include <memory>

class KdBillNo;
class frmBegin;
struct OpeningCardRequest;
class QAction;
class QToolBar;
class Voucher;
class VoucherModel;

// "期初录入": the opening document card. One opening invoice, other payable
// document, prepayment or note at a time on the document control, for one
// kind and direction for its whole life: shown, browsed, added, copied,
// changed and deleted with its opening ledger rows.
class frmBeginLr : public QWidget
{
    Q_OBJECT
public:
    explicit frmBeginLr(QWidget *parent = nullptr);
    ~frmBeginLr() override;

    // Set by the opener before show().
    QString CVouch;                 // the kind's name as the opener words it
    QString cTypeCode;
    QString cVouchDir;              // "借" / "贷": the list's direction of a new document
    bool bDirection = true;         // true positive, false negative
    // The list's state when the card opens: 2 a new document, 0 the one of
    // cVouchNo (and cDwCode, for receipts and payments); view-only flags.
    int VouchStatus = 2;
    QString cVouchNo;
    QString cDwCode;
    bool bReadOnly = false;
    bool bRowReadOnly = false;
    OpeningListFilter cVouchFilter;     // the list's filter, which navigation keeps to

    // Template, title, field states, the document and the toolbar; run by
    // the first show. False when the template did not open.
    bool Load();

    Voucher &control() const { return *Voucher1; }
    VoucherModel &voucher() const;
    const OpeningCard &card() const { return m_card; }

    QString GetCardNumber() const { return m_card.cardKey(); }
    QString GetShownCode() const;
    qint64 GetShownID() const;
    bool IsCanEdit(bool add);

    void ApplyFieldState();
    void SetToolbarState();

public slots:
    void TBReDraw();
    // The main window's print commands: 1 print, 2 preview, 3 output, 4 page set-up.
    void PrnSet(int mode);
    // A toolbar button's command by its key.
    void ButtonClick(const QString &key);

signals:
    // A saved document's list row (a changed one is found under its old number).
    void listRowSaved(const OpeningSavedRow &row);
    // A deleted document's list row: its kind name and number.
    void listRowDeleted(const QString &typeName, const QString &number);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onCellCheck(int index, QString &text, int &result, int line, int bodyFlag);
    void onRefClick(int index, QString &text, int &line, int &bodyFlag);
    void onFillComboList(int index, QStringList &list);
    void onHeadToBody();
    void onRowAdded(int a, int line, int c);

    void buildToolbar();
    QAction *button(const QString &key) const;
    bool runIfEnabled(const QString &key);
    KdBillNo &billNo();
    QString kindName() const;
    void showNumber(bool preview);
    // First, Previous, Next, Last among the kind's opening documents.
    void MoveVouch(const QString &key);
    void ShowVouchByCode(const QString &number, const QString &dwCode);

    void cmdAdd();
    void cmdCopy();
    void cmdModify();
    void cmdDelete();
    bool cmdSave();
    void cmdCancel();
    bool checkAndSave();
    void unlockDocument();
    // Watches the document shown, as the card shows it; after every fill
    // from stored rows.
    void watchShown();

    QToolBar *Toolbar1 = nullptr;
    Voucher *Voucher1 = nullptr;
    OpeningCard m_card;
    bool m_locked = false;          // the shown document's lock, taken by 修改
    bool m_loaded = false;
    bool m_bTemplateOK = false;
    double m_defaultTaxRate = 0;
    std::unique_ptr<KdBillNo> m_oBillNo;
};

// The opening-balance list's card: a new document of the request's kind and
// direction (the list's VouchStatus 2) or the listed one, with the list's
// view-only flags; the rows the card saves and deletes go back to the list.
void OpenBeginCard(frmBegin &list, const OpeningCardRequest &request);
