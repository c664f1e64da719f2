#pragma once

#include <QDialog>

class FlexGrid;

// "单据列表": the payments (receipts) and invoices behind one cash
// settlement. The opener sets cCancelNo and shows it without waiting; a
// double-click shows the row's document.
class FrmXjList : public QDialog
{
    Q_OBJECT
public:
    explicit FrmXjList(QWidget *parent = nullptr);

    QString cCancelNo;

    // Builds the list once; a window already open keeps its list.
    void LoadXjList();
    // Opens the window for a process number, not modal.
    static FrmXjList *open(const QString &cancelNo, QWidget *parent);
    void ShowRowDocument(int row);

    FlexGrid *grid() const { return Grid; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    FlexGrid *Grid = nullptr;
    bool m_loaded = false;
};
