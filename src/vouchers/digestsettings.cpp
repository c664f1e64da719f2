/*
 * Loads and saves one side's (cFlag) summary items of a voucher-making kind from Ap_DigSet.
 * LoadDigestSettings keeps the rows it read in a ShownRows keyed by cItem, and the save compares
 * against those rows. The save gives each item the stored Id of its new position and locks the
 * rows it will change. It then refuses when another user changed any of them since the read, and
 * otherwise writes them and commits.
 */
#include "digestsettings.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kdvalues.h"

#include <algorithm>

namespace {

QString keyOf(const DigestSetting &item)
{
    return ShownRows::keyOf({item.cItem});
}

} // namespace

DigestSettings LoadDigestSettings(EngineContext &ctx, int kind)
{
    DigestSettings read;
    read.kind = kind;
    read.shown.read(ctx.db,
                    QStringLiteral("SELECT cItem, Id, bSelect FROM Ap_DigSet WHERE cFlag = ? AND iZdType = ? ORDER BY Id"),
                    {ctx.values().cFlag, kind});
    for (const QString &key : read.shown.keys())
        read.items.append({read.shown.value(key, QStringLiteral("cItem")).toString(),
                           KdValues::flag(read.shown.value(key, QStringLiteral("bSelect")))});
    // Items are ordered by their stored Id, with ties broken by caption, whatever order the
    // ShownRows keys come in.
    const auto place = [&read](const DigestSetting &item) {
        return read.shown.value(keyOf(item), QStringLiteral("Id")).toInt();
    };
    std::sort(read.items.begin(), read.items.end(), [&](const DigestSetting &a, const DigestSetting &b) {
        return place(a) != place(b) ? place(a) < place(b) : a.cItem < b.cItem;
    });
    return read;
}

QString SaveDigestSettings(EngineContext &ctx, const DigestSettings &read, const QVector<DigestSetting> &items)
{
    const ShownRows &shown = read.shown;
    QVector<DigestSetting> known;
    QList<int> places;
    // Items that were not among the rows read are dropped and get no place.
    for (const DigestSetting &item : items)
        if (shown.contains(keyOf(item))) {
            known << item;
            places << shown.value(keyOf(item), QStringLiteral("Id")).toInt();
        }
    // The read places are reused in ascending order: with A at Id 3, B at Id 7 and the window
    // order B, A, B takes 3 and A takes 7, and both are written.
    std::sort(places.begin(), places.end());
    struct Change
    {
        QString cItem;
        int place;
        bool selected;
    };
    QList<Change> changes;
    QStringList keys;
    for (qsizetype i = 0; i < known.size(); ++i) {
        const DigestSetting &item = known.at(i);
        if (places.at(i) == shown.value(keyOf(item), QStringLiteral("Id")).toInt()
            && item.selected == KdValues::flag(shown.value(keyOf(item), QStringLiteral("bSelect"))))
            continue;
        changes.append({item.cItem, places.at(i), item.selected});
        keys << keyOf(item);
    }
    // When nothing moved and no choice changed, no transaction is opened and "" is returned.
    if (changes.isEmpty())
        return {};
    const QString flag = ctx.values().cFlag;
    KdTransaction transaction(ctx.db);
    // The rows taken first: two saves compare one after the other.
    for (const Change &c : changes)
        ctx.db.Execute(QStringLiteral("UPDATE Ap_DigSet SET Id = Id WHERE cFlag = ? AND iZdType = ? AND cItem = ?"),
                       {flag, read.kind, c.cItem});
    // The refusal returns before commit, so none of the updates below run.
    if (const QStringList changed = shown.changedSince(ctx.db, keys); !changed.isEmpty())
        return ShownRows::changedText(
            QStringLiteral("摘要项“%1”").arg(shown.value(changed.first(), QStringLiteral("cItem")).toString()));
    for (const Change &c : changes)
        ctx.db.Execute(QStringLiteral("UPDATE Ap_DigSet SET Id = ?, bSelect = ? WHERE cFlag = ? AND iZdType = ? AND cItem = ?"),
                       {c.place, c.selected, flag, read.kind, c.cItem});
    transaction.commit();
    return {};
}
