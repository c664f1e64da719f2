#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class KdDatabase;
class KdGrid;
class QLabel;
class QPushButton;

// Result modes of the two dialogs. Delete is the document list's batch
// delete of its marked rows.
namespace ResultMode {
enum : int { Import = 0, Audit = 1, CancelAudit = 2, Transfer = 3, Delete = 4 };
}

// The list of the items a run could not take, with the reason of each.
// Its mode (iType) gives the caption and the columns; set it before the
// grid is first used: the grid takes its headings then. Callers add one
// tab-separated line per item to the grid.
class frmNoImport : public QDialog
{
    Q_OBJECT
public:
    explicit frmNoImport(QWidget *parent = nullptr);

    int iType = ResultMode::Import;

    KdGrid *KDGrid1();          // loads the window's headings on first use
    int failedCount();          // rows below the heading

    // While the summary that opened it is open, the close box only hides
    // the list, so that ">>" shows it again.
    void setSummary(QWidget *summary) { m_summary = summary; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Opens on the first row and column, whatever the filling left current.
    void showEvent(QShowEvent *event) override;

private:
    void load();

    KdGrid *m_grid = nullptr;
    bool m_loaded = false;
    QPointer<QWidget> m_summary;
};

// The summary after a batch run: selected, succeeded, failed, and ">>" to
// the failure list. Modes 1 to 4 count from g_iSelectedCount and the rows
// of the failure list; mode 0 from the transfer file cDBName (its
// Ap_CloseBill rows: iImported 1 taken, 0 failed, Null not part of it).
class frmRmtMsg : public QDialog
{
    Q_OBJECT
public:
    // `failures` is the list the caller filled (modes 1 to 4) or the one
    // this summary fills (mode 0); it outlives the summary.
    explicit frmRmtMsg(frmNoImport &failures, QWidget *parent = nullptr);
    ~frmRmtMsg() override;

    int iType = ResultMode::Import;
    int g_iSelectedCount = 0;
    QString cDBName;            // mode 0: the transfer file

    // Counts, writes the labels and shows the summary modally.
    int Show();

    int selectedCount() const { return m_selected; }
    int successCount() const { return m_success; }
    int failedCount() const { return m_failed; }

private:
    void load();
    void showFailures();
    void listImportFailures();
    void closeTransferFile();

    frmNoImport &m_failures;
    QLabel *m_lblSelected = nullptr;
    QLabel *m_lblSuccess = nullptr;
    QLabel *m_lblFailed = nullptr;
    QPushButton *m_cmdFailed = nullptr;
    QPushButton *m_cmdOK = nullptr;
    std::unique_ptr<KdDatabase> m_file;
    int m_selected = 0;
    int m_success = 0;
    int m_failed = 0;
};

// Shows the summary of a batch run of documents (mode 1 audit, 2 cancel
// audit, 4 delete) with its failures, one "type name<TAB>number<TAB>reason"
// line each.
void ShowBatchResult(QWidget *parent, int mode, int selected, const QStringList &failures);
