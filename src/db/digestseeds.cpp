#include "digestseeds.h"

#include "kit/kddatabase.h"

#include <QString>

namespace {

struct DigestItem
{
    const char *caption;
    const char *id;
};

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
    for (const char *side : {"AP", "AR"}) {
        for (int kind = 0; kind < kKinds; ++kind) {
            if (db.Scalar(QStringLiteral("SELECT 1 FROM Ap_DigSet WHERE cFlag = ? AND iZdType = ?"),
                          {QString::fromLatin1(side), kind})
                    .isValid())
                continue;
            int id = 0;
            auto insert = [&](const QString &caption, const QString &key) {
                db.Execute(QStringLiteral("INSERT INTO Ap_DigSet (cFlag, iZdType, cItem, cId, bSelect, Id)"
                                          " VALUES (?, ?, ?, ?, ?, ?)"),
                           {QString::fromLatin1(side), kind, caption, key, false, ++id});
            };
            for (const DigestItem &item : kItems)
                insert(QString::fromUtf8(item.caption), QString::fromLatin1(item.id));
            for (int n = 1; n <= 10; ++n)
                insert(QStringLiteral("自定义项%1").arg(n), QStringLiteral("cDefine%1").arg(n));
        }
    }
}
