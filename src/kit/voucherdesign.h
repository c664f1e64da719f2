#pragma once

#include "kit/vouchertemplate.h"

#include <QList>
#include <QString>

class KdDatabase;

// A document template being designed: its header fields moved on the
// card and aligned, fields hidden and shown again, captions and widths
// changed, and the whole template written back at once. Works on a copy;
// nothing reaches the account before Save.
class VoucherDesign
{
public:
    explicit VoucherDesign(const VoucherTemplate &t);

    const VoucherTemplate &Template() const { return m_template; }
    bool IsModified() const { return m_modified; }

    // A header field one place up, down, left or right; a field there
    // changes places with it. A body column one place left or right among
    // the columns. False when there is no room that way.
    bool Move(int v_index, int rows, int cols);
    // A header field to a place (row, pair column); a field there changes
    // places with it.
    bool MoveTo(int v_index, int row, int col);
    // Header fields into the row ("Horizon") or the pair column ("Upright")
    // of the first of them, each on the free place nearest to its own.
    void AlignRow(const QList<int> &v_indexes);
    void AlignColumn(const QList<int> &v_indexes);

    // Hides a field; "" when done, else why not (a required field stays).
    QString Hide(int v_index);
    // The hidden fields a user may show again, and showing one: a header
    // field takes the first free place.
    QList<int> HiddenItems() const;
    void Show(int v_index);
    void SetCaption(int v_index, const QString &caption);
    void SetWidth(int v_index, int width);

    // Notes the template as the account holds it now, when the design is
    // opened: Save then finds a save made elsewhere since.
    void NoteStoredState(KdDatabase &db);

    // Writes every field's place, order, caption, width and shown flag in
    // one transaction; on failure nothing of it stays and KdError says why.
    // False, writing nothing, when another save changed the template since
    // the noted state (unless `overwrite`): the later save must not undo
    // the earlier one unasked.
    bool Save(KdDatabase &db, bool overwrite = false);

private:
    VoucherItemDef &item(int v_index);
    bool takenBy(int row, int col, int *index) const;
    void align(const QList<int> &v_indexes, bool sameRow);

    QString storedState(KdDatabase &db) const;

    VoucherTemplate m_template;
    bool m_modified = false;
    QString m_storedState;   // as noted; empty when never noted
};
