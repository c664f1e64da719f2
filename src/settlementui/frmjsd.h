#pragma once

#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "settlement/jsdhead.h"
#include "settlement/jsdstore.h"
#include "ledger/writeoffsession.h"
#include "settlement/openitemviews.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class FlexGrid;
class HxGrid;
class KdEdit;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class SuperGrid;
struct JsdWriteOff;

// The write-off half keeps its state in a JsdWriteOff of its own.
struct JsdWriteOffDeleter
{
    void operator()(JsdWriteOff *writeOff) const;
};

// The settlement form "单据结算": the payments ("49") or receipts ("48") of
// one counterparty, one shown at a time in the header, entered, modified
// and deleted here, and written off against the counterparty's open
// documents in the write-off grid below the header.
//
// States: 0 browse, 1 add, 2 modify, 3 write-off, 4 booking as prepayment
// (only while ToPre runs).
class frmJSD : public QWidget
{
    Q_OBJECT
public:
    enum State { Browse = 0, Adding = 1, Modifying = 2, WritingOff = 3, Prepaying = 4 };

    explicit frmJSD(QWidget *parent = nullptr);
    ~frmJSD() override;

    // ---- public members of the form's dialogs -------------------------------
    QString cRPType() const { return m_cRPType; }   // "49" payment, "48" receipt
    QString cCurCust;            // code of the counterparty whose list is open
    QString cCurCustFor;         // pay-for counterparty chosen in CboCustFor
    bool bSetSuccess = false;    // the pay-for dialog stored its split
    int iRetPayFor = 0;          // 1 when part of the amount is paid for others
    ViewCondition cVouchFilter;  // corresponding-document filter, for one grid load
    ViewCondition cPreFilter;
    ViewCondition cJSDLoca;      // locate condition
    QString cXmclass;            // item class of the settlement subject

    int state() const { return iState; }
    int lastState() const { return iLastState; }
    bool sameHx() const { return bSameHx; }
    // Auto_ID of the shown settlement, 0 when none.
    qint64 currentAutoId() const;
    // A column of the shown settlement; invalid when none is shown.
    QVariant currentValue(const QString &column) const;
    // The settlement row locks and counterparty locks this form holds.
    JsdLocks &locks() { return m_locks; }
    // The header fields as they stand.
    JsdHead head() const;

    // ---- public methods -------------------------------------------------------
    void TBReDraw();
    void SetToolbarState();
    void SetFieldLocks();
    // The settlement number: locked while browsing or writing off; in the
    // other states editable in numbering modes 1 and 2, previewed when
    // `bInit`, then the number the service gives for the header.
    QString CheckJSDCode(bool bInit, KdDatabase *database = nullptr);
    QString BeforeEdit();
    // Opens the list of a counterparty (empty: an empty list and header).
    void OpenCustList(const QString &previous, const QString &code);
    // Re-reads the list and shows the current settlement again; false when
    // it is no longer listed (a neighbour is shown).
    bool ReloadCurrent(bool bLoadGrid = false);
    // Puts the current settlement into the header (or the defaults of a new
    // one while adding); loads the write-off grid when asked.
    void ShowCurJsd(bool bLoadGrid = false);
    bool IsFirstJsd(const QString &number) const;
    bool IsLastJsd(const QString &number) const;
    // 1 print, 2 preview, 3 export, 4 page set-up.
    void PrnSet(int mode);

    // Checks one header field by its control name; shows the refusal,
    // focuses the field. True when it passes.
    bool CheckJsdHead(const QString &control, bool allowEmpty);
    // Writes the header of a new or modified settlement; false (with the
    // message shown) when a check or the save refused.
    bool SaveJsd();

    // After a save or a booking: the saved settlement shown, the focus on the
    // counterparty, the prepayments read again, the grid's empty rows gone.
    void afterSave();
    // Runs a toolbar button or menu entry by its key, as a click does.
    void ButtonClick(const QString &key);
    QAction *button(const QString &key) const;

    // ---- pay-for-others and prepayment use (frmjsdpayfor.cpp) -----------------
    // The prepayments the write-off in progress uses.
    PreBills &preList();
    // Fills CboCustFor from the split of the shown settlement.
    void FillCustForCombo();

    // ---- the write-off half (frmjsdwriteoff.cpp) ------------------------------
    // Fills the write-off grid with the open documents of a counterparty.
    void LoadVouch(const QString &dwCode);
    void DeleteBlankRow();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct JsdWriteOff;

    // ---- set-up
    void buildControls();
    void buildToolbar();
    KdEdit *addField(const char *name, int kind);
    void SetPreWord();
    void setTypeCaptions();
    bool orderShown() const;
    void LoadOrderExch(const QString &order);

    // ---- header entry
    void fieldGotFocus(KdEdit *field);
    bool fieldLeft(KdEdit *field);
    void fieldKey(KdEdit *field, int &code, int shift);
    void setRateFor(const QString &currency);
    void subjectChain();
    void currencyChain();
    void SetDefaultRate();
    void ColourNoteLabels();
    void referenceClick(KdEdit *field);
    void custEnter();
    void custEscape();
    void applyCheck(const JsdFieldCheck &check);
    void setHead(const JsdHead &head);
    void lockField(KdEdit *field, bool locked);
    // Takes a typed counterparty; false when unknown (message shown).
    bool takeTypedCust(bool *changed);

    // ---- actions
    void toolbarClick(const QString &key);
    void runAction(const QString &key);
    void addClick();
    void modifyClick();
    void deleteClick();
    bool saveClick();
    void cancelClick();
    void moveClick(const QString &key);
    void chgClick();
    void printMenu(const QString &entry);
    QString templateKey() const;
    bool saveFirst();
    void resetGrid();
    // The corresponding-document filter and the locate (their dialogs' files).
    void filterClick();
    void locateClick();
    void runGuarded(const std::function<void()> &action);

    // ---- the write-off half (frmjsdwriteoff.cpp) ------------------------------
    static std::unique_ptr<JsdWriteOff, JsdWriteOffDeleter> makeWriteOff();
    void InitHxGrid();            // columns of sGrid and Grid
    void SumGrid();               // totals of the grid into Grid
    void HxClick();               // the HX button: the mode used last
    void SameHxClick();           // HX menu "SameHX": enters the write-off state
    void DiffHxClick();           // HX menu "DiffHX"
    void SaveWriteOff();          // Save in the write-off state: books it
    void CancelWriteOff();        // Cancel in the write-off state
    void AutoWriteOff();          // Auto
    void ToPreClick();            // ToPre: books the settlement as prepayment
    void AskHxFilter();           // Filter in the write-off state
    void HlSetClick();            // HlSet: intermediate-currency settings
    void CloseWriteOff();         // the form closes in the write-off state
    QString GetSumPrePayText();   // open prepayments of the counterparty

    // ---- pay-for-others and prepayment use (frmjsdpayfor.cpp) -----------------
    void PayForClick();           // PayFor: the split dialog
    void CustForClick(int index); // CboCustFor: switches the pay-for counterparty
    void RestoreCustFor();        // a bucket's allocation back on the grid
    void PrePayClick();           // cmdPrePay: the prepayment picker
    bool PrePayLeft();            // leaving txtPrePay: its checks
    int iLastCustForIndex = -1;
    // The write-off half's state, for the pay-for and prepayment handlers.
    HxGrid &hxGrid();
    cLsCancel &cancelSession();
    void fillWriteOffHead();

    // ---- state
    int iState = Browse;
    int iLastState = Browse;
    bool bSameHx = true;
    bool bPosting = false;
    QString m_cRPType = QStringLiteral("49");
    QString cPreWord;
    QString cOldDept;
    QString cOldPerson;
    bool bOverOrder = false;
    KdRecordsetPtr rsList;
    std::unique_ptr<KdBillNo> oBillNo;
    JsdLocks m_locks;
    std::unique_ptr<JsdWriteOff, JsdWriteOffDeleter> m_writeOff;
    bool m_taskEnded = false;
    bool m_checking = false;
    qint64 m_savedId = 0;        // the row the last save wrote
    QString m_proposed;          // the number last proposed to a new settlement

public:
    // ---- controls (objectName = member name) ----------------------------------
    QToolBar *Toolbar1 = nullptr;
    QMenu *mnuHX = nullptr;
    QMenu *mnuPrint = nullptr;
    QLabel *lblTopic = nullptr;
    QLabel *lblCust = nullptr;
    QLabel *lblSumPrePay = nullptr;
    QLabel *lblPrePay = nullptr;
    QLabel *lblCustFor = nullptr;
    QLabel *LblItem = nullptr;
    QLabel *lblNote = nullptr;
    QLabel *lblBankCode = nullptr;
    QLabel *lblDigest = nullptr;
    QLabel *Label1 = nullptr;        // "本次结算"
    QLabel *Label2 = nullptr;        // "中间币种金额"
    QLabel *LblMidAmount = nullptr;
    KdEdit *txtCust = nullptr;
    KdEdit *txtJSDCode = nullptr;
    KdEdit *txtDate = nullptr;
    KdEdit *txtSStyle = nullptr;
    KdEdit *txtCode = nullptr;
    KdEdit *txtExchName = nullptr;
    KdEdit *txtRate = nullptr;
    KdEdit *txtAmount = nullptr;
    KdEdit *txtNote = nullptr;
    KdEdit *txtBankCode = nullptr;
    KdEdit *txtDept = nullptr;
    KdEdit *txtPsn = nullptr;
    KdEdit *TxtItem = nullptr;
    KdEdit *txtDigest = nullptr;
    KdEdit *txtAmountFor = nullptr;
    KdEdit *txtSumPrePay = nullptr;
    KdEdit *txtPrePay = nullptr;
    KdEdit *txtHxAmount = nullptr;
    KdEdit *txtOrderNO = nullptr;    // receipts of the receivables side only
    QLabel *lblOrderNO = nullptr;
    QComboBox *CboCustFor = nullptr;
    SuperGrid *sGrid = nullptr;      // the write-off grid
    FlexGrid *Grid = nullptr;        // its totals line

private:
    QList<KdEdit *> m_ring;          // header fields in their key order
    QHash<QString, QLabel *> m_labels;
};
