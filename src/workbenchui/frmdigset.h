#pragma once

#include "vouchers/digestsettings.h"

#include <QDialog>

class FlexGrid;
class QLabel;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// "摘要设置": which items make up the summary of each voucher-making kind's
// voucher lines, and in which order.
class frmDigset : public QDialog
{
    Q_OBJECT
public:
    // Opens at the settings of a workbench category ("PU", "HX", ...); the
    // root for one without a node.
    explicit frmDigset(const QString &cZdType, QWidget *parent = nullptr);

    QTreeWidget *TreeView1 = nullptr;
    FlexGrid *Grid = nullptr;
    QLabel *Label1 = nullptr;
    QToolBar *Toolbar1 = nullptr;

    void ButtonClick(const QString &key);
    int kind() const { return m_kind; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void nodeClicked(QTreeWidgetItem *node);
    void fill();
    void save();
    void toggle(int row);
    void swapRows(int row, int other);
    void refreshCaption();

    int m_kind = 0;
    bool m_listed = false;      // the list shows a kind (not the root)
    DigestSettings m_read;      // the kind's rows as the list shows them
};
