/*
 * Fills Ap_DigSet for each side, AP and AR, and each of the nine kinds that has no rows yet. Each
 * such pair gets the fixed items and then ten custom items, all unselected, with Id numbered from
 * 1. Every row goes through one bulk insert, which is finished at the end.
 */
#include "digestseeds.h"

#include "kit/kddatabase.h"

#include <QPair>
#include <QSet>
#include <QString>

namespace {

struct DigestItem
{
    const char *caption;
    const char *id;
};

// Their order here gives their Id; captions are read as UTF-8 and ids as Latin-1.
const DigestItem kItems[] = {
    {"单据类型", "coutbillsign"}, {"单据号", "coutid"},        {"单据日期", "doutdate"},
    {"客户编码", "ccus_id"},      {"客户简称", "cCusAbbName"}, {"客户名称", "cCusName"},
    {"供应商编码", "csup_id"},    {"供应商简称", "cVenAbbName"}, {"供应商名称", "cVenName"},
    {"部门编码", "cdept_id"},     {"部门名称", "cDepName"},    {"业务员编码", "cPersonCode"},
    {"业务员", "cname"},          {"项目编码", "citem_id"},    {"项目名称", "cItemName"},
    {"票号", "cn_id"},            {"摘要", "cdigest"},
};

constexpr int kKinds = 9;   // 0 invoices ... 8 bad debts

} // namespace

void DigestSeeds::insertMissing(KdDatabase &db)
{
    // A pair with any row is skipped as a whole, so a partly seeded pair is not completed.
    QSet<QPair<QString, int>> seeded;
    for (KdReader r = db.Query(QStringLiteral("SELECT DISTINCT cFlag, iZdType FROM Ap_DigSet")); r.Next();)
        seeded.insert({r.Text(QStringLiteral("cFlag")), r.Int(QStringLiteral("iZdType"))});
    KdBulkInsert insert(db, QStringLiteral("Ap_DigSet"),
                        {QStringLiteral("cFlag"), QStringLiteral("iZdType"), QStringLiteral("cItem"),
                         QStringLiteral("cId"), QStringLiteral("bSelect"), QStringLiteral("Id")});
    for (const char *side : {"AP", "AR"}) {
        const QString flag = QString::fromLatin1(side);
        for (int kind = 0; kind < kKinds; ++kind) {
            if (seeded.contains({flag, kind}))
                continue;
            // Restarts for each pair: the 17 fixed items take 1 to 17 and the custom items take 18
            // to 27.
            int id = 0;
            auto add = [&](const QString &caption, const QString &key) {
                insert.AddRow({flag, kind, caption, key, 0, ++id});
            };
            for (const DigestItem &item : kItems)
                add(QString::fromUtf8(item.caption), QString::fromLatin1(item.id));
            for (int n = 1; n <= 10; ++n)
                add(QStringLiteral("自定义项%1").arg(n), QStringLiteral("cDefine%1").arg(n));
        }
    }
    insert.Finish();
}
