#pragma once

// The free-row pages of the initial settings: the side's own document
// types and the settlement-style subjects. Each changed row is written as
// it is left, unless another user changed it since the page read it; the
// window's add and delete act on the page shown.

#include "kit/shownrows.h"
#include "settings/settlestylesubjects.h"
#include "settings/vouchtypes.h"

#include <QObject>
#include <QVector>

class QWidget;
class SuperGrid;

class VouchTypePage : public QObject
{
    Q_OBJECT
public:
    VouchTypePage(SuperGrid *grid, QObject *parent = nullptr);

    bool loaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }
    void show();
    bool canLeave();
    void add();
    void remove();

signals:
    void addDeleteEnabled(bool addEnabled, bool deleteEnabled);

private:
    void load();
    void enterCell();
    void rowLeave(int &cancel, int row, int &col);
    // False, with the refusal shown, when the type stays.
    bool removeRow(int row, const QString &code);
    void ensureEntryRow();
    QString oldName(const QString &code) const;
    QString task() const;

    SuperGrid *m_grid;
    QVector<VouchTypeRow> m_stored;
    ShownRows m_shown;   // the types as read, compared by the changes
    bool m_loaded = false;
    bool m_canLeave = true;
};

class SettleStylePage : public QObject
{
    Q_OBJECT
public:
    SettleStylePage(SuperGrid *grid, QWidget *dialogParent, QObject *parent = nullptr);

    // False (with the message shown) when no settlement style exists.
    bool show();
    bool canLeave();
    void add();
    void remove();

signals:
    void addDeleteEnabled(bool enabled);

private:
    void fillCombo(int row, int col, QStringList &list);
    void cellCheck(QString &text, int &cancel, int row, int col);
    void rowLeave(int &cancel, int row, int &col);
    SettleStyleRow rowAt(int row) const;

    SuperGrid *m_grid;
    QWidget *m_dialogParent;
    ShownRows m_shown;   // the rows as read, compared by the writes
    bool m_canLeave = true;
};
