#pragma once

#include "common/helddocument.h"
#include "documents/documentkinds.h"
#include "kit/kdbillno.h"
#include "kit/money.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QToolBar;
class Voucher;
class VoucherModel;
struct EngineContext;

// The document card: one purchase or sales invoice or one other payable or
// receivable document at a time, shown, audited and un-audited, and
// entered, changed and deleted where the type allows it.
//
// The document itself lives in the document control Voucher1, laid out
// from the type's template; the card decides what may be typed, numbers,
// checks, saves, locks and posts.
class frmVouchLr : public QWidget
{
    Q_OBJECT
    friend class CardNavigation;
    friend class CardPrint;
    // Set by an opener that knows the card only by name; the card loads
    // when it is first shown.
    Q_PROPERTY(QString cTypeCode MEMBER cTypeCode)
    Q_PROPERTY(bool bDirection MEMBER bDirection)
    Q_PROPERTY(QString cVouchNo MEMBER cVouchNo)

public:
    explicit frmVouchLr(QWidget *parent = nullptr);
    ~frmVouchLr() override;

    // The opener of the document list and of the type selection: a new
    // card, set up and shown without waiting. An empty number starts a new
    // document of the type and direction (true blue, false red).
    static frmVouchLr *OpenVouchCard(const QString &type, bool direction, const QString &number,
                                     QWidget *parent = nullptr);

    // Members set by the opener before Load (or before the first show).
    QString cTypeCode;
    bool bDirection = true;
    QString cVouchNo;

    // The set-up: template, title, field states, the document, the toolbar.
    // `newDocument` starts a blank document.
    void Load(bool newDocument);

    bool loadOK() const { return m_bLoadOK; }
    const QString &templateName() const { return m_cTemplate; }
    bool hasDocuments() const { return m_hasDocuments; }

    // The document control and its model.
    Voucher &control() const { return *Voucher1; }
    VoucherModel &voucher() const { return *m_voucher; }
    int EditState() const;
    // Header fields by key (column name + "T"); "" for a key the template lacks.
    QString ItemValue(const QString &key) const;
    bool ItemEnabled(const QString &key) const;

    // The shown document's number and internal id.
    QString GetCardCode() const;
    QString GetCardId() const;

    // Writes a currency into the header (section 1) or a line (section 0)
    // with its rate for the document date; an empty currency becomes the
    // local one, which `currency` then holds.
    void SetCurrencyAndRate(QString &currency, int section = 1, int line = 0);
    // The counterparty's default department and person into empty fields.
    void FillDefaultDeptPerson(const QString &code);
    void FillCustomerDetails(const QString &code);
    // The first line whose subject a payables or receivables module
    // controls; 0 when none.
    int FindCtrlSubjLine() const;

public slots:
    void TBReDraw();
    void PrnSet(int mode);
    // Runs the command of a toolbar button by its key.
    void ButtonClick(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void runButton(const QString &key);
    // The control's events (frmvouchlrevents.cpp).
    void onCellCheck(int index, QString &text, int &result, int line, int bodyFlag);
    void onRefClick(int index, QString &text, int &line, int &bodyFlag);
    void onFillComboList(int index, QStringList &list);
    void onHeadToBody();
    void onRowChange(int line);
    void onRowAdded(int a, int line, int c);
    void prefillOtherLine(int line);
    void cellCheck(int index, QString &text, int &result, int line, bool body);
    void invoiceCellCheck(const struct VoucherItemDef &def, QString &text, int &result, int line, bool body);
    bool handOver(const QString &field, double value, int line, bool reset, QString *text);
    void numberRefresh(int index, QString &text);
    void applySubjectItem(const QString &subject, bool body, int line);
    void applyHeadSubject(const QString &subject, QString currency);
    void subjectRef(QString &text, bool body, int line);
    void itemRef(QString &text, bool body, int line);
    void inventoryRef(int index, QString &text, int line);
    void userDefineRef(const struct VoucherItemDef &def, QString &text);
    Money localOf(const QString &amountText, const QString &currency, const QString &rateText) const;
    QString lineValue(const QString &key, int line) const;
    void setLine(const QString &key, int line, const QString &text);
    QString dateKey() const;
    QString headRateKey() const;
    KdBillNo &billNo();

    void buildToolbar();
    void fitToScreen();
    void setItem(const QString &key, const QString &text);
    void setItemEnabled(const QString &key, bool enabled);
    void setWhere();
    void colourCell(int line, const QString &key, bool fixed);
    QAction *button(const QString &key) const;
    bool runIfEnabled(const QString &key);

    void loadDocument();
    void showWatched(const std::function<void()> &read);
    void startNewDocument();
    void SetToolbarState();
    void RefreshCard(bool onlySubject);
    void commonRefresh(bool onlySubject = false);
    void refusalRefresh(const QString &message);
    // The document as stored, read again and shown.
    void showStored();
    bool IsCardAudited(EngineContext &ctx) const;
    bool isAudited() const;
    bool lockCard(EngineContext &ctx, const QString &word);
    std::optional<HeldDocument::Since> sinceShownUnderLock(EngineContext &ctx);
    void unlockCard();
    void updateList();

    void cmdAdd();
    void cmdModify();
    void cmdDelete();
    void cmdSave();
    void cmdCancel();
    void cmdCopy();
    void cmdSign();
    void cmdCancelSign();
    bool checkAndSave();

    bool receivables() const;
    int family() const { return DocumentFamily(cTypeCode); }
    const DocumentKind &kind() const { return DocumentKindOf(cTypeCode); }

    QToolBar *Toolbar1 = nullptr;
    Voucher *Voucher1 = nullptr;
    VoucherModel *m_voucher = nullptr;
    QVector<bool> m_aCanModify;

    bool m_loaded = false;
    bool m_bLoadOK = false;
    QString m_cTemplate;
    QString m_cAutoID;               // id of the document this card holds locked
    HeldDocument m_held;             // the shown document's rows as the card read them, for a change or delete
    bool m_hasDocuments = false;
    bool m_touched = false;         // a new card the user has typed into
    bool m_onlySubject = false;
    std::unique_ptr<KdBillNo> m_oBillNo;
};
