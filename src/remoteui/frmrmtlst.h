#pragma once

#include "kit/kddatabase.h"
#include "remote/remoteexport.h"

#include <QMainWindow>
#include <QVector>
#include <optional>

class KdGrid;
class QLabel;
class QProgressBar;
class QToolBar;
class farMail;
struct CloseBillList;

// "远程应用": the receipts and payments of one exchange. In the send use the
// send conditions fill it from the account and "导出" writes the marked ones
// into the transfer file; in the receive use it lists a received file and
// "导入" brings the marked ones in. Closing tells the mail control whether
// the file was handled.
class frmRmtLst : public QMainWindow
{
    Q_OBJECT
public:
    // The window of the current exchange; made on first use.
    static frmRmtLst *instance(bool create = true);

    QString cDBName;            // the transfer file
    bool bImport = false;       // receive use
    int iNum = 0;               // marked rows
    BaseDataKinds kinds;        // what travels with the documents (send use)
    farMail *mail = nullptr;    // told the outcome when the window closes

    // Receive use: lists the file's documents.
    void FillGrid();
    // Send use: lists the candidates; empties the list first.
    void SetSendList(const CloseBillList &list);
    // 1 print, 2 preview, 3 export.
    void PrnSet(int prntype);
    void ButtonClick(const QString &key);
    void ToggleMark(int row, int col);
    // Makes the window for `cDBName` and `bImport`, opens the file and
    // shows it; false (the window closed) when the file cannot be read.
    bool Create();
    void SetStatus(const QString &text);

    KdGrid *kdGrid1;
    QToolBar *Toolbar1;
    QLabel *lblTitle;
    QLabel *LblCaption;
    QProgressBar *ProgressBar1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmRmtLst(QWidget *parent = nullptr);
    ~frmRmtLst() override;
    void setupGrid();
    void addTotalRow(std::optional<Money> total_f, std::optional<Money> total);
    void updateConfirm();
    void showFromFirstCell();
    void setAllMarks(bool marked);
    QString typeOfRow(int row) const;   // "48" or "49" by the type column
    QVector<TransferListRow> listRows() const;
    bool confirmedClose();
    bool runImport();
    bool runExport();
    void showDocument();
    void receiveFailed(const QString &why);

    KdDatabase m_file;
    QString m_copy;                 // receive use: the checked copy of the file that is read and marked
    QVector<qint64> m_fileRows;     // receive use: the file row of each listed document
    bool m_created = false;
    bool m_confirmed = false;
};
