#pragma once

// The opening-balance list's sort panel: one row per sortable column with
// its mark (升序, 降序 or none), changed by a double click or Space. The
// marks are kept in the user's settings and shown again at the next
// opening; they order the list only once confirmed.

#include <QFrame>

class FlexGrid;
class QPushButton;

class SortPanel : public QFrame
{
    Q_OBJECT
public:
    explicit SortPanel(QWidget *parent = nullptr);

    FlexGrid *grid() const { return grdPX; }
    QStringList marks() const;
    // Steps the mark of a row (double click on the mark column).
    void stepMark(int row, int col);
    // The stored marks, as the panel opens.
    static QString storedMarks();

signals:
    // The confirmed ORDER BY list ("" for none).
    void confirmed(const QString &orderClause);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    void confirm();

    FlexGrid *grdPX = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;
};
