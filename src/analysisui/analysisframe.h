#pragma once

#include <QStyle>
#include <QWidget>
#include <functional>

class KdGrid;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QToolBar;

// What the analysis result windows share: the toolbar (captions by
// TBReDraw, the text-label menu on a right click), the header band with
// the title, the query-object combo and the currency and date labels, the
// result grid with two heading rows and two fixed columns, a hidden print
// grid, the status band with its progress bar, and printing through the
// window's print table.
class AnalysisFrame : public QWidget
{
    Q_OBJECT
public:
    struct Button
    {
        const char *key;        // empty: a gap
        const char *caption;
        const char *tip;
        QStyle::StandardPixmap icon;
    };

    AnalysisFrame(const QString &formName, const QVector<Button> &buttons, QWidget *parent = nullptr);

    void TBReDraw();
    QAction *button(const QString &key) const;
    // Runs a toolbar button as a click does.
    void press(const QString &key);

    // Prints (1), previews (2) or exports (3) a grid through the window's
    // print table: kdGrid1 unless one is given; `item` replaces the query
    // object's text in the printed heading.
    Q_INVOKABLE void PrnSet(int printType, KdGrid *grid = nullptr, const QString &item = {});

    // The period line, the item combo's label and the query object's name
    // in both heading rows.
    void setPeriod(const QString &text);
    void setItemLabel(const QString &text);
    void setHeadingObject(const QString &name);

    // The underlined blue title of an analysis window's header band.
    static QLabel *titleLabel(QWidget *parent, const char *name);

    KdGrid *grid() const { return kdGrid1; }
    KdGrid *printGrid() const { return KdGrid2; }
    QComboBox *itemCombo() const { return CombItem; }
    QComboBox *outputCombo() const { return CombOut; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    virtual void onButton(const QString &key) = 0;
    virtual int printTable() const = 0;
    // The first column of amounts an export sets up.
    virtual int firstAmountColumn() const { return 2; }
    virtual QString dateCaption() const;

    // TB_Print, TB_View and TB_Out through the print table, TB_LD group by
    // group under kdGrid1's headings; false for any other button.
    bool printButton(const QString &key);

    // The arrears and forecast windows' names of the header labels: the
    // title Label5, LblExch with txtexch, LblRQ (its caption given) with TxtJZRQ.
    void nameHeaderLabels(const QString &dateCaption);

    void popupToolbarMenu(const QPoint &pos);
    // Ratio columns: hidden (each amount 2000 wide) or shown beside them (1000 each).
    void toggleRatios();
    // Rows 0 and 1 white, the rest as the grid paints them.
    void paintHeadings(int row, int col, const QString &text, QColor &color);

    QToolBar *Toolbar1 = nullptr;
    QComboBox *CombOut = nullptr;
    QFrame *Picture1 = nullptr;
    QLabel *LabSum = nullptr;
    QLabel *LblItem = nullptr;
    QComboBox *CombItem = nullptr;
    QLabel *LabExch = nullptr;
    QLabel *LblExch = nullptr;
    QLabel *LabPeriod = nullptr;
    QLabel *LblPeriod = nullptr;
    KdGrid *kdGrid1 = nullptr;
    KdGrid *KdGrid2 = nullptr;
    QFrame *Picture2 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

private:
    QVector<Button> m_buttons;
};
