#pragma once

#include <QDialog>

class QAction;
class QToolBar;
class Voucher;

// "单据查询": one invoice or other payable (receivable) document, read-only,
// in the document card's layout, with printing and steps through the
// control's document set. It writes nothing.
class frmVouchch : public QDialog
{
    Q_OBJECT
public:
    explicit frmVouchch(QWidget *parent = nullptr);
    ~frmVouchch() override;

    QString cTypeName;          // type code or name
    QString cVouchNo;
    QString cVouchDir;          // "借" or "贷" as the opener read it
    QString cDwCode;            // not read
    QString cFsql;              // not read

    // Opens the template and loads the document; false when the type has
    // no template or the document is not found.
    bool Form_Load();
    int Show();
    void TBReDraw();
    void RefreshCard();

    Voucher *voucher() const { return Voucher1; }
    QAction *button(const QString &key) const;
    bool isBlue() const { return bBlueDoc; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void ButtonClick(const QString &key);
    void SetToolbarState();
    void exportDocument();
    bool IsFirstVouch() const;
    bool IsLastVouch() const;
    void markTitle(bool red);
    void refreshPurchase(int quantityDecimals);
    void refreshSales(int quantityDecimals);
    void refreshOther();
    void setOtherLineStates();
    QString money(const QString &key, int line, bool negate) const;

    QToolBar *Toolbar1 = nullptr;
    Voucher *Voucher1 = nullptr;
    QString cTemplate;
    QString m_type;
    bool bDebitDir = false;
    bool bBlueDoc = true;
};
