#pragma once

// "供应商往来科目设置": the side's initial settings, a tree of pages beside
// the page shown: the basic subjects (a changed field written as it is
// left), the control, product and settlement-style subjects and the
// document types (grids written row by row), the bad-debt parameters, the
// aging intervals and the alarm levels (interval grids written whole).
// No page writes over a row another user changed since the page read it.

#include "settings/subjectsettings.h"

#include <QHash>
#include <QWidget>

class BadDebtPage;
class IntervalPage;
class KdEdit;
class QLabel;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SettleStylePage;
class SuperGrid;
class VouchTypePage;

class frmKmset : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool ZLFX MEMBER ZLFX)
public:
    explicit frmKmset(QWidget *parent = nullptr);
    ~frmKmset() override;

    // Open on the aging-interval page (set by an opener before showing).
    bool ZLFX = false;

    void TBReDraw();
    void PrnSet(int printType);
    Q_INVOKABLE void Toolbar1_ButtonClick(const QString &key);

    // The page shown: "frame1", "supergrid1" .. "supergrid7"; "" before any.
    QString currentPage() const { return m_curPage; }
    KdEdit *basicField(int field) const { return m_fields.value(field); }
    SuperGrid *controlGrid() const { return SuperGrid1; }
    SuperGrid *productGrid() const { return SuperGrid2; }
    SuperGrid *pageGrid(int number) const;
    BadDebtPage *badDebtPage() const { return Frame2; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBasicPage(QWidget *frame);
    void loadBasicPage();
    void basicLeft(int field, bool &cancel);
    void basicPicked(int field);
    void basicUp(int field);
    bool acceptBasic(int field);
    void loadNode(QTreeWidgetItem *item);
    bool canLeavePage();
    void showControlPage();
    void showProductPage();
    void showPage(const QString &key);
    void clearLoadedFlags(const QString &shown);
    void fillGrid(SuperGrid *grid, const SubjectPage &page, int subjectCols, bool control);
    void subjectCellCheck(SuperGrid *grid, QString &text, int &cancel, int col);
    void gridRowLeave(SuperGrid *grid, int &cancel, int row, int &col);
    void gridRef(SuperGrid *grid, QString &text);
    void setAddDelete(bool enabled);
    void setAddAndDelete(bool add, bool del);
    QTreeWidgetItem *nodeOf(const QString &key) const;

    QToolBar *Toolbar1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QLabel *Label3 = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *Frame1 = nullptr;
    SuperGrid *SuperGrid1 = nullptr;
    SuperGrid *SuperGrid2 = nullptr;
    SuperGrid *SuperGrid3 = nullptr;
    SuperGrid *SuperGrid4 = nullptr;
    SuperGrid *SuperGrid5 = nullptr;
    SuperGrid *SuperGrid7 = nullptr;
    BadDebtPage *Frame2 = nullptr;
    SettleStylePage *m_styles = nullptr;
    IntervalPage *m_aging = nullptr;
    IntervalPage *m_alarm = nullptr;
    VouchTypePage *m_types = nullptr;
    bool m_shownOnce = false;
    QHash<int, KdEdit *> m_fields;
    QHash<int, QString> m_fieldCaptions;
    // The rows each subject page read, compared by its writes.
    ShownRows m_basicShown;
    SubjectPage m_controlPage;   // the grids as read, which the row writes compare
    SubjectPage m_productPage;
    QString m_curPage;
    QString m_curNode;
    bool m_productLoaded = false;
    bool m_controlLoaded = false;
    bool bCanLeave = true;
    bool m_taskEnded = false;
};
