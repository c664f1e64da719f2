#pragma once

#include <QDialog>

class FlexGrid;
class HeaderCtl;
class KdEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class RTPrn;

// 三栏明细账打印: prints, or previews, the three-column ledger of every
// counterparty under the chosen control subjects as books, one print job
// a ledger, in pages of the book format's rows.
class FrmZBPrint : public QDialog
{
    Q_OBJECT
public:
    explicit FrmZBPrint(QWidget *parent = nullptr);

    int CusorSup = 1;       // 0 customers, 1 vendors
    bool bDLorMx = true;    // ledger printing
    // Lays the dialog out for CusorSup and bDLorMx; call once they are set.
    void load();

    // Mode 1 print, 2 preview. True when a ledger was printed or
    // previewed, or the printer ended the run.
    bool PrintLedgerBooks(int mode, int firstMonth, int lastMonth, const QString &subject, const QString &fromCode,
                          const QString &toCode);
    void ComdPrint_Click() { run(1); }
    void ComdView_Click() { run(2); }

    QComboBox *Combkm = nullptr;
    QLabel *LblItem = nullptr;
    KdEdit *TxtItem = nullptr;
    KdEdit *TxtItem1 = nullptr;
    QComboBox *Combyf1 = nullptr;
    QComboBox *Combyf2 = nullptr;
    QGroupBox *FraStyle = nullptr;
    QRadioButton *optStyle2 = nullptr;
    QRadioButton *optStyle3 = nullptr;
    QComboBox *CombOut = nullptr;
    QCheckBox *chkLastPage = nullptr;
    QPushButton *ComdPrint = nullptr;
    QPushButton *ComdView = nullptr;
    QPushButton *ComdCancel = nullptr;
    QPushButton *cmdSetup = nullptr;
    QLabel *LblInfo = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    HeaderCtl *Header1 = nullptr;
    RTPrn *RTPrn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool customers() const { return CusorSup == 0; }
    void run(int mode);
    void subjectChosen();
    void monthChosen(bool first);
    void refer(KdEdit *field);
    // The code of a typed counterparty; false after saying it is unknown.
    bool counterpartyCode(KdEdit *field, QString &code);
    void setUp();
    // Prints one laid-out ledger: 1 printed, 0 nothing to print, -1 the
    // printer ended the run.
    int printLedger(int mode, const QString &subject, const QString &counterparty, const QString &shownCounterparty,
                    int firstMonth, int lastMonth, int pageRows);
    void noData();

    bool m_lastPageHeld = false;   // a ledger of the run had only a short last page
};
