#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;

// The choice of what to enter next: a kind, a type of that kind and a
// direction. The caller fills the kinds and the directions (or lets one of
// the fill helpers do it), selects the first kind and shows the dialog
// modally; OK opens the card for a new document of the chosen type.
class frmTypeSel : public QDialog
{
    Q_OBJECT

public:
    // The list that opened the dialog decides which card OK opens.
    enum class Caller { VouchList, BeginList };

    // What the opening-balance list's card is given for a new document.
    struct OpeningChoice
    {
        QString CVouch;       // the chosen kind's text
        QString cTypeCode;
        QString cVouchDir;    // balance direction "借" or "贷"
        bool bDirection = true;
    };
    using OpeningOpener = std::function<void(const OpeningChoice &)>;

    explicit frmTypeSel(QWidget *parent = nullptr);

    void setCaller(Caller caller) { m_caller = caller; }
    Caller caller() const { return m_caller; }

    // The kinds and directions the document list offers: invoices only
    // while purchasing (sales) is not started.
    void fillForVouchList();
    // The kinds and directions the opening-balance list offers; the
    // estimated payable only while inventory accounting is started.
    // `open` opens the card of the chosen kind (the estimated payable has
    // one of its own).
    void fillForBeginList(OpeningOpener open);
    static QString balanceDirection(const QString &type, bool receivables);

    // The chosen type code and direction (true blue, false red).
    QString typeCode() const;
    bool direction() const;

    QComboBox *CboVouchName;
    QComboBox *CboVouchType;
    QComboBox *CboTypeCode;
    QComboBox *CboDir;
    QPushButton *cmdSure;
    QPushButton *cmdCancel;

private:
    void kindChosen();
    void typeChosen(int index);
    void sure();
    void addType(const QString &code, const QString &name);
    bool receivables() const;

    Caller m_caller = Caller::VouchList;
    OpeningOpener m_openOpening;
};
