#pragma once

#include "kit/kddatabase.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

// The report-management control: the side's custom reports as a tree of
// classes and reports. Enter or a double click on a report opens it.
class KDBBgl : public QWidget
{
    Q_OBJECT
public:
    enum NodeKind { NoNode = 0, ClassNode = 1, ReportNode = 2 };

    explicit KDBBgl(QWidget *parent = nullptr);

    KdDatabase Database;
    QString SysFlag;

    // Reloads the list and selects the class or report selected before.
    void Refresh();

    int NodeType() const;
    QString ReportID() const;        // "" unless a report is selected
    QString ReportName() const;
    QString CurClass() const;        // the selected class's caption; "" when none
    int CurClassID() const;

    // Selects a report (or a class: -1 for its id); false when it is not listed.
    bool select(int classId, int reportId = -1);

    QTreeWidget *tree() const { return m_tree; }

    // The caption of a class of reports.
    static QString className(int classId);

signals:
    void SelChange();
    void OpenReport();

private:
    QTreeWidgetItem *classItem(int classId);

    QTreeWidget *m_tree = nullptr;
};
