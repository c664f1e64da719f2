#include "toolsui/frmhelp.h"

#include "common/sessioncontext.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVariant>

namespace {

struct Topic
{
    int payablesId;
    int receivablesId;
    const char *title;
    const char *body;   // HTML; "%1" is the counterparty's word, "%2" the side's
};

constexpr Topic kTopics[] = {
    {0, 0, "目录",
     "<p>本模块管理%2：单据录入与审核、结算与核销、票据、转账、汇兑损益、制单、月末结账，以及账表查询与分析。</p>"
     "<p>从左侧目录选择主题，或在任一窗口中按 F1 打开该窗口的帮助。</p>"},
    {35001006, 34001006, "期初余额",
     "<p>录入启用日期以前尚未结清的%1往来单据。第一个会计月结账以后，期初余额只能查看。</p>"},
    {35002001, 34002001, "单据处理",
     "<p>录入、修改、删除和审核%2单据。单据审核后记入明细账；已核销或已制单的单据不能弃审。</p>"},
    {35003001, 34003001, "单据结算",
     "<p>录入收付款结算单，并与%1的单据核销。按“自动”将结算金额依次分摊到未结清的单据上，“保存”后记账。</p>"},
    {35005001, 34005001, "转账处理",
     "<p>预付冲应付、应付冲应收、红票对冲等转账，在同一事务中记账；失败时不留下任何半成品。</p>"},
    {35008001, 34008001, "月末结账",
     "<p>检查本月单据均已审核、制单后，将本月结账。结账以后本月不能再录入或修改单据。</p>"},
    {35010006, 34011007, "报表管理",
     "<p>在“报表管理”中按分类列出自定义账表。选中分类后“新建”，选中账表后“打开”或“删除”。</p>"
     "<p>在“自定义报表”窗口中，“数据”选择数据来源与列，“标题”设计表头，“存盘”保存，"
     "“打印”“预览”“输出”通过打印控件完成。系统预置的账表不能删除。</p>"},
};

int idOf(const Topic &topic)
{
    return gSession.isReceivables() ? topic.receivablesId : topic.payablesId;
}

QString bodyOf(const Topic &topic)
{
    QString body = QString::fromUtf8(topic.body);
    body.replace(QStringLiteral("%1"), gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商"));
    body.replace(QStringLiteral("%2"), gSession.isReceivables() ? QStringLiteral("应收款") : QStringLiteral("应付款"));
    return QStringLiteral("<h2>%1</h2>").arg(QString::fromUtf8(topic.title)) + body;
}

} // namespace

frmHelp::frmHelp(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("帮助"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("tvTopics"));
    m_contents->setHeaderHidden(true);
    m_contents->setRootIsDecorated(false);
    for (const Topic &topic : kTopics) {
        auto *item = new QTreeWidgetItem(m_contents, {QString::fromUtf8(topic.title)});
        item->setData(0, Qt::UserRole, idOf(topic));
    }
    m_topic = new QTextBrowser(this);
    m_topic->setObjectName(QStringLiteral("txtTopic"));
    m_topic->setOpenExternalLinks(false);
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            showTopic(item->data(0, Qt::UserRole).toInt());
    });

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_topic);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 480});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(680, 460);
    showTopic(0);
}

void frmHelp::showTopic(int contextId)
{
    int index = 0;
    for (int i = 0; i < int(std::size(kTopics)); ++i) {
        if (idOf(kTopics[i]) == contextId)
            index = i;
    }
    m_shown = idOf(kTopics[index]);
    m_topic->setHtml(bodyOf(kTopics[index]));
    const QSignalBlocker quiet(m_contents);
    m_contents->setCurrentItem(m_contents->topLevelItem(index));
    setWindowTitle(QStringLiteral("帮助 - ") + QString::fromUtf8(kTopics[index].title));
}

bool frmHelp::hasTopics(const QString &side)
{
    return side == QLatin1String("AP") || side == QLatin1String("AR");
}

int frmHelp::contextIdOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant id = w->property("HelpContextID");
        if (id.isValid() && id.toInt() != 0)
            return id.toInt();
    }
    return 0;
}
