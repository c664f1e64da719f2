#pragma once

// An interval page of the initial settings: a SuperGrid over an
// IntervalGrid. The user types each band's bound (and its level name or
// rate); every accepted change writes the whole grid to its table, unless
// another user changed the table since the page read it.

#include "kit/shownrows.h"
#include "settings/intervalsettings.h"

#include <QObject>

class SuperGrid;

class IntervalPage : public QObject
{
    Q_OBJECT
public:
    IntervalPage(IntervalKind kind, SuperGrid *grid, QObject *parent = nullptr);

    SuperGrid *grid() const { return m_grid; }
    const IntervalGrid &model() const { return m_model; }
    bool loaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }
    // Locks every cell (parameters already used).
    void setReadOnly(bool readOnly);

    // Reads the table when the page is not loaded; the cursor goes to row 1, column 2.
    void show();
    // Ends the edit and checks the page may be left; false keeps the user here.
    bool canLeave();
    void add();
    void remove();

signals:
    void addDeleteEnabled(bool enabled);

private:
    void load();
    void fill();
    void takeRows();
    bool write();
    void rowLeave(int &cancel, int row, int &col);
    void cellCheck(QString &text, int &cancel, int row, int col);
    void enterCell();
    void moveTo(int dataRow, int col, bool edit = false);
    bool askAndDelete(int dataRow, const QString &question);

    IntervalKind m_kind;
    SuperGrid *m_grid;
    IntervalGrid m_model;
    ShownRows m_shown;
    bool m_loaded = false;
    bool m_canLeave = true;
    bool m_busy = false;
};
