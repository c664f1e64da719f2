#pragma once

#include "documentsui/cardrules.h"
#include "platform/kdbillno.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <memory>

class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolBar;
struct EngineContext;

// The document card: one purchase or sales invoice or one other payable or
// receivable document at a time, shown, audited and un-audited, and
// entered, changed and deleted where the type allows it.
//
// Until the document control lands, the card keeps the header fields it
// works with itself (read from the document's head row) and shows them in
// a plain field area; its commands address them by the control's field
// keys, so that the control can take their place.
class frmVouchLr : public QWidget, public VouchNumberControl
{
    Q_OBJECT

public:
    explicit frmVouchLr(QWidget *parent = nullptr);
    ~frmVouchLr() override;

    // The opener of the document list and of the type selection: a new
    // card, set up and shown without waiting. An empty number starts a new
    // document of the type and direction (true blue, false red).
    static frmVouchLr *OpenVouchCard(const QString &type, bool direction, const QString &number,
                                     QWidget *parent = nullptr);

    // Members set by the opener before Load.
    QString cTypeCode;
    bool bDirection = true;
    QString cVouchNo;

    // The set-up: template, title, field states, the document, the toolbar.
    // `newDocument` starts a blank document.
    void Load(bool newDocument);

    bool loadOK() const { return m_bLoadOK; }
    const QString &templateName() const { return m_cTemplate; }
    bool hasDocuments() const { return m_hasDocuments; }

    // Header fields by key (column name + "T").
    QString ItemValue(const QString &key) const { return m_items.value(key); }
    void SetItemValue(const QString &key, const QString &text);
    bool ItemEnabled(const QString &key) const { return !m_locked.contains(key); }
    void SetItemEnabled(const QString &key, bool enabled);

    // VouchNumberControl
    int EditState() const override { return m_editState; }
    QString ItemText(const QString &field) const override { return ItemValue(field); }
    void SetItemText(const QString &field, const QString &text) override { SetItemValue(field, text); }
    void SetItemLocked(const QString &field, bool locked) override { SetItemEnabled(field, !locked); }

    // The shown document's number and internal id.
    QString GetCardCode() const;
    QString GetCardId() const;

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
    void buildToolbar();
    void buildFieldArea();
    QAction *button(const QString &key) const;
    bool runIfEnabled(const QString &key);

    void loadDocument();
    void clearItems();
    void startNewDocument();
    void SetToolbarState();
    void RefreshCard(bool onlySubject);
    void commonRefresh(bool onlySubject = false);
    void refusalRefresh(const QString &message);
    bool IsCardAudited(EngineContext &ctx) const;
    bool isAudited() const;
    bool lockCard(EngineContext &ctx, const QString &word);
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
    CardRules::Family family() const { return CardRules::familyOf(cTypeCode); }

    QToolBar *Toolbar1 = nullptr;
    QWidget *Voucher1 = nullptr;
    QLabel *m_title = nullptr;
    QGridLayout *m_fieldGrid = nullptr;
    QHash<QString, QLineEdit *> m_fieldEdits;

    bool m_bLoadOK = false;
    QString m_cTemplate;
    QString m_cAutoID;               // id of the document this card holds locked
    int m_editState = 0;
    bool m_hasDocuments = false;
    bool m_onlySubject = false;
    QHash<QString, QString> m_items;
    QSet<QString> m_locked;
    std::unique_ptr<KdBillNo> m_oBillNo;
};
