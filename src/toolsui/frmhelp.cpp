/*
 * Holds the module's help topics in one static table and shows them in a window with a contents
 * tree and an HTML page. Each topic names the forms it serves and carries a help context id per
 * side; the session's side picks that id and the words put in for %1 and %2. A widget finds its
 * topic by walking up to its window, first by object name and then by its HelpContextID property.
 * When neither matches, it falls back to the contents at index 0. The tree lists the topics in
 * table order, and showIndex keeps the tree, page and title in step.
 */
#include "toolsui/frmhelp.h"

#include "common/sessioncontext.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVariant>

namespace {

// One help page. An empty keys or buttons text leaves that paragraph out of the page, and an empty
// forms text ties the topic to no window.
struct Topic
{
    int payablesId;         // the help context ids that open it
    int receivablesId;
    // Space-separated names, compared without case. One topic can serve several windows, as
    // "frmVendorEditor frmCustomerEditor" does.
    const char *forms;      // the windows it serves, by object name
    const char *title;
    const char *purpose;    // HTML; "%1" is the counterparty's word, "%2" the side's
    const char *keys;
    const char *buttons;
};

// Read in every window of the module.
constexpr const char *kCommonKeys = "F1 打开本窗口的帮助；Esc 关闭对话框或帮助窗口。";
constexpr const char *kListButtons = "打印、预览、输出：打印列表、在屏幕上预览或输出到文件；帮助；退出。";
// The archive keys and buttons texts are shared by every archive-editor topic, so the grid editors
// are described once.
constexpr const char *kArchiveKeys = "Tab、方向键在单元格间移动，直接输入即修改；Alt+A 增加，Alt+D 删除，Alt+S 保存，Alt+X 退出。";
constexpr const char *kArchiveButtons = "增加：在末尾加一行；删除：删除当前行（已被单据使用的不能删除）；保存：检查编码不重复后保存；退出。";
// The condition keys text is shared by the query and filter dialogs.
constexpr const char *kConditionKeys = "Tab、Enter 在条件间移动；Enter 在确认按钮上执行查询；参照按钮（…）选择编码。";
constexpr const char *kConditionButtons = "确认：按条件查询并打开结果窗口；取消：关闭对话框。";

// Index 0 is the contents page, with ids of 0 and no forms. No widget or id selects it directly;
// it is only the fallback. A topic with an id of 0 for a side opens on that side only by window
// name. Where both sides carry the same id, as 31100043 does, that id opens the topic on either
// side. Titles and texts hold %1 and %2, which sideWords fills in.
constexpr Topic kTopics[] = {
    {0, 0, "", "目录",
     "本模块管理%2：单据录入与审核、结算与核销、票据、转账、汇兑损益、制单、月末结账，以及账表查询与分析。"
     "从左侧目录选择主题，或在任一窗口中按 F1 打开该窗口的帮助。",
     "上下方向键选择主题；Esc 关闭帮助。", ""},
    {35001002, 34001002, "frmKmset", "初始设置",
     "设置本模块记账用的基本科目、控制科目、产品科目、结算方式科目、坏账准备、账龄区间、报警级别和单据类型。"
     "左侧选择设置页，右侧录入；科目必须是已有的末级科目。",
     "方向键、Tab 在表格中移动；在单元格中直接输入，Enter 确认；右键或菜单键弹出增加、删除菜单。",
     "增加、删除：在账龄区间、报警级别、单据类型等表格中增删行；打印、预览、输出：当前设置页；帮助；退出（先保存当前页）。"},
    {0, 0, "frmDistrictEditor", "地区分类",
     "维护%1和客户所在地区的分类编码与名称，供档案和账表按地区汇总。", kArchiveKeys, kArchiveButtons},
    {0, 0, "frmInvClassEditor", "存货分类", "维护存货的分类编码与名称。", kArchiveKeys, kArchiveButtons},
    {0, 0, "frmVendorClassEditor frmCustomerClassEditor", "%1分类",
     "维护%1的分类编码与名称，账表和分析可按分类汇总。", kArchiveKeys, kArchiveButtons},
    {0, 0, "CurrencyEditor", "外币设置",
     "维护外币名称、折算方式和各月汇率；外币单据按这里的汇率折算本币。", kArchiveKeys, kArchiveButtons},
    {0, 0, "frmDepartmentEditor", "部门档案", "维护部门编码与名称，单据和账表按部门记录与汇总。", kArchiveKeys, kArchiveButtons},
    {0, 0, "frmInventoryEditor", "存货档案", "维护存货编码、名称、规格和计量单位，发票按存货记录数量和金额。",
     kArchiveKeys, kArchiveButtons},
    {0, 0, "frmSettleStyleEditor", "结算方式", "维护付款、收款使用的结算方式（现金、支票、汇票等）。", kArchiveKeys,
     kArchiveButtons},
    {0, 0, "frmPayConditionEditor", "付款条件", "维护付款条件（信用天数、折扣），据此计算单据的到期日。", kArchiveKeys,
     kArchiveButtons},
    {0, 0, "frmPersonEditor", "职员档案", "维护职员（业务员）编码、姓名和所属部门。", kArchiveKeys, kArchiveButtons},
    {0, 0, "frmVendorEditor frmCustomerEditor", "%1档案",
     "维护%1的编码、名称、简称、分类、地区、信用额度和付款条件。", kArchiveKeys, kArchiveButtons},
    {31100043, 31100043, "frmVouchDesign", "单据设计",
     "调整发票和%2单据卡片上项目的位置、大小、标题和是否显示。先在上方选择单据，再在卡片上选中项目拖动或在属性中修改。",
     "选中项目后在属性中修改；Tab 在属性间移动。",
     "格式：项目的字体与对齐；横齐、竖齐：对齐选中的项目；增加、删除：项目；设置：项目属性；页面：卡片和打印页面大小；"
     "保存；帮助；退出。"},
    {0, 0, "UserDefineEditor", "自定义项", "维护单据自定义项的取值档案，录入单据时可从中参照。", kArchiveKeys,
     kArchiveButtons},
    {35001006, 34001006, "frmBegin", "期初余额",
     "列出启用日期以前尚未结清的%1往来单据（期初发票、期初%2单、预付款、期初票据）。第一个会计月结账以后，期初余额只能查看。",
     "方向键在列表中移动；双击打开单据卡片；F5 增加；Delete 删除。",
     "设置：列表格式；打印、预览、输出；增加：选择单据类型后录入；删除；过滤：按条件列出；定位：按单据号查找；"
     "单据：打开当前单据；排序；刷新；对账：与总账科目期初核对；帮助；退出。"},
    {0, 0, "frmBeginLr frmZGYF", "期初单据",
     "录入或修改一张期初单据（发票、%2单、预付款或暂估%2）。表头填写日期、%1、科目、币种，表体逐行录入金额。",
     "Tab、Enter 在项目间移动；Ctrl+I 增行，Ctrl+D 删行；F6 保存。",
     "增加、修改、删除、保存、放弃；增行、删行；首张、上张、下张、末张：浏览其他期初单据；复制：以当前单据为样本新增；"
     "刷新；帮助；退出。"},
    {0, 0, "frmBFilter", "期初余额过滤",
     "选择要列出的期初单据：单据名称、类型、科目、币种、%1、部门、业务员和日期范围。", kConditionKeys,
     "确认：按条件列出期初余额；取消。"},
    {0, 0, "frmQCDZ", "期初对账",
     "把各%1的期初余额与总账对应科目的期初余额逐一核对，列出两边余额和差额。", "方向键在列表中移动。", ""},
    {0, 0, "frmAccParaSet", "选项",
     "设置本模块的账套参数：核销方式、单据审核、坏账处理方式、汇兑损益方式、制单方式、远程应用、报警和预警等。"
     "修改后按确认保存，部分参数在有业务后不能再改。",
     "Tab 在参数间移动；空格键勾选；Ctrl+Tab 切换页签。", "确认：保存选项；取消：不保存退出。"},
    {35002001, 34002001, "frmVouchTJ", "单据过滤条件",
     "打开单据列表（发票审核、单据处理）前选择单据：单据类型、%1、部门、业务员、日期、编号范围和审核状态。", kConditionKeys,
     "确  认：按条件打开单据列表；取  消。"},
    {0, 0, "frmVouch", "单据列表",
     "列出符合条件的发票和%2单，在这里审核、弃审、增加、删除单据。审核后的单据记入明细账；已核销或已制单的单据不能弃审。",
     "方向键选择单据；空格键选中或取消；双击打开单据卡片；F5 增加；F8 审核、Shift+F8 弃审选中的单据；Delete 删除；Ctrl+P 打印。",
     "打印、预览、输出；增加；删除；过滤：重新选择条件；定位；单据：打开卡片；刷新；全选、全消；审核、弃审：处理选中的单据，"
     "未成功的单据及原因在结果中列出；帮助；退出。"},
    {0, 0, "frmVouchLr", "单据卡片",
     "录入、修改和审核一张发票或%2单。表头填写%1、日期、币种、科目，表体逐行录入存货或金额；保存时检查必填项和金额。",
     "Tab、Enter 在项目间移动；F2 参照；F5 增加，F6 保存，F8 审核，Shift+F8 弃审；Ctrl+I 增行，Ctrl+D 删行；Ctrl+P 打印。",
     "打印；增加、修改、删除、保存、放弃；审核、弃审；增行、删行；首张、上张、下张、末张；复制；刷新；帮助；退出。"},
    {0, 0, "frmTypeSel", "单据类型选择", "增加单据前选择要录入的单据类型。", "方向键选择类型，Enter 确认，Esc 取消。",
     "确认、取消。"},
    {0, 0, "frmLocate", "单据定位", "在单据列表中按单据编号或其他项目查找单据。", kConditionKeys, "确认：定位到找到的单据；取消。"},
    {0, 0, "frmZDCX", "制单条件",
     "选择要生成凭证的业务：发票、%2单、结算、转账、票据、汇兑损益等，以及%1、部门和日期范围。", kConditionKeys,
     "确认：列出待制单的业务；取消。"},
    {0, 0, "frmZD1", "制单",
     "为已审核、已核销或已转账的业务生成记账凭证。选中要制单的行，可合并为一张凭证，再按制单生成。",
     "方向键选择行；空格键选中；F6 制单；Esc 退出。",
     "全选、全消；合并：把选中的业务合成一张凭证；查询：重新选择条件；制单（F6）：生成凭证；单据：查看原始单据；"
     "摘要：设置凭证摘要的组成；帮助；退出。"},
    {0, 0, "ZzPzVoucher", "凭证",
     "显示、录入或修改总账凭证：凭证类别、日期、摘要、科目和借贷金额；借贷合计相等才能保存。",
     "Tab、Enter 在单元格间移动；F6 保存；Esc 关闭。", "上张、下张：翻看本次的凭证；保存；退出。"},
    {0, 0, "frmDigset", "摘要设置", "设置制单时凭证摘要由哪些项目组成以及它们的顺序。", "方向键选择项目，空格键勾选。",
     "保存；全选、全消；上移、下移：调整顺序；帮助；退出。"},
    {0, 0, "frmPZ frmPZCX1", "凭证查询",
     "查询本模块生成的凭证，可修改、删除或冲销尚未记账的凭证。先在条件中选择业务类型、凭证日期和制单人。",
     "方向键选择凭证；Enter 查看凭证。",
     "查询、过滤：选择条件；修改、删除；冲销：生成红字冲销凭证；单据：查看原始单据；凭证：查看凭证；帮助；退出。"},
    {35003001, 34003001, "frmJSD", "单据结算",
     "录入付款（收款）结算单，并与%1的单据核销。选择%1后增加结算单，按核销进入核销状态，在下方表格输入本次结算金额，"
     "按自动把结算金额依次分摊到未结清的单据上，保存后记账。",
     "Tab、Enter 在项目间移动；F5 增加，F6 保存；方向键在核销表格中移动。",
     "设置；打印、预览；增加、修改、删除；核销：同币种或异币种核销；代付：为其他%1付款；预付：转为预付款；保存、放弃；"
     "自动：自动分配核销金额；定位、过滤；首张、上张、下张、末张；切换：表格显示方式；刷新；汇率；帮助；退出。"},
    {0, 0, "frmDYDJGL frmJSDHxFilter", "核销单据过滤",
     "限定核销表格中列出的单据：单据类型、日期、到期日、金额范围、部门、业务员等。", kConditionKeys,
     "确认：按条件重新列出；取消。"},
    {0, 0, "frmJSDLoca", "结算单定位", "在结算单中按编号、日期、金额等查找一张结算单。", kConditionKeys,
     "确认：定位；取消。"},
    {0, 0, "frmPrePay", "选择预付款", "核销时选择同一%1尚未用完的预付款，与本次结算一起核销。",
     "方向键选择行；在本次使用列输入金额。", "确认、取消。"},
    {0, 0, "frmPayFor", "付款分摊", "一张付款单同时为其他%1付款时，录入各%1分摊的金额。", "Tab 在单元格间移动。",
     "增加、删除：分摊行；确认；退出。"},
    {35004001, 34004001, "frmSelectPay", "选择付款",
     "按条件列出到期应付的单据，勾选要付的单据并修改本次付款金额，确认后按%1生成付款单并核销。",
     "方向键选择行；空格键选中；Alt+A 全选，Alt+C 全消；Ctrl+K 查询；F5 刷新；Alt+S 确认；Ctrl+P 打印。",
     "打印、预览、输出；全选、全消；查询：选择条件；刷新；确认：生成付款单；帮助；退出。"},
    {0, 0, "frmFilter", "选择付款条件",
     "选择要付款的单据范围：%1、部门、业务员、到期日、币种、结算方式和付款科目。", kConditionKeys,
     "确认：按条件列出单据；取消。"},
    {0, 0, "frmPJsign", "票据管理",
     "登记和处理商业汇票：录入票据，办理结算、贴现、背书、转出和计息。处理后的票据记入明细账。",
     "方向键选择票据；Insert 增加，Delete 删除，F5 刷新；Ctrl+F 查询；Ctrl+J 结算，Ctrl+I 计息，Ctrl+T 转出，Ctrl+D 贴现，Ctrl+B 背书；F2 参照。",
     "打印、预览、输出；增加、修改、删除；查询：按条件列出；刷新；贴现、背书、转出、结算、计息：处理当前票据；帮助；退出。"},
    {0, 0, "frmPJadd", "票据录入",
     "录入或修改一张商业汇票：票据类型、编号、%1、出票与到期日期、金额、利率和结算方式。",
     "Tab、Enter 在项目间移动；F2 参照。", "确认：检查后保存票据；取消：关闭不保存。"},
    {0, 0, "frmPjFind", "票据查询条件", "选择票据登记簿列出的票据：票据类型、编号、%1、日期和状态。", kConditionKeys,
     "确认、取消。"},
    {35005004, 34006004, "frmBZ", "%2冲%2",
     "把一个%1的%2单据余额转到另一个%1名下（并账）。选择转出户和转入户，列出转出户的单据，输入并账金额后确认。",
     "Tab 在项目间移动；在并账金额列输入金额。", "确认：执行并账；取消。"},
    {35005001, 34005001, "frmYscys", "预付冲%2",
     "用%1的预付款冲减其%2单据。选择%1和币种，分别列出预付款和%2单据，在转账金额列输入金额后确认。",
     "Tab 在项目间移动；右键或菜单键在表格上弹出排序菜单。",
     "全选、全消：预付款或单据；自动转账：按先后自动分配金额；确认：执行转账；取消。"},
    {0, 0, "frmYscyf", "%2冲应收",
     "把同一单位的应付款与应收款相互冲抵。选择%1与对方单位，列出双方单据，输入转账金额后确认。",
     "Tab 在项目间移动；在转账金额列输入金额。", "过滤：选择单据；分摊；自动转账；确认：执行对冲；取消。"},
    {35005003, 34006003, "frmRed frmHand frmResult", "红票对冲",
     "用红字单据冲销同一%1的蓝字单据。可自动对冲（按条件成批对冲，结果列出成功与失败的单位）或手工对冲（选择单据输入金额）。",
     "Tab 在项目间移动；空格键选中。",
     "查找：列出单据；自动对冲、手工对冲；产品名称：按存货显示；确认：执行对冲；退出。"},
    {0, 0, "frmBpre frmAge", "坏账计提",
     "按选项中的坏账处理方法计算本年应计提的坏账准备：应收账款或销售收入百分比法按比率计算，账龄分析法按各账龄区间的比率计算。确认后记录计提，每年一次；取消操作可撤销尚未制单的计提。",
     "Tab、方向键在单元格间移动，直接输入即修改金额；F6 确认。",
     "打印、预览、输出；确认：记录本次计提并询问是否立即制单；帮助；退出。"},
    {0, 0, "frmBoccur frmBlost", "坏账发生",
     "选择客户及其应收单据，把无法收回的余额作为坏账冲销，同时冲减坏账准备。",
     "Tab、Enter 在项目间移动；空格键选中单据；F6 确认。", "全选、全消；查询：重新选择条件；确认：冲销选中的单据；帮助；退出。"},
    {0, 0, "frmBback", "坏账收回",
     "已作坏账冲销的款项又收回时，选择客户和收款单，把收回金额记回应收并增加坏账准备。",
     "Tab、Enter 在项目间移动；F2 参照收款单。", "确认：记录收回；取消。"},
    {0, 0, "frmBfind frmBdetail", "坏账查询",
     "查看坏账准备的期初余额、本年计提、发生、收回和余额，并可列出各笔坏账业务的明细。",
     "方向键选择行；Ctrl+D 详细。", "打印、预览、输出；详细：列出明细；刷新；帮助；退出。"},
    {0, 0, "frmHDSY FrmHlset", "汇兑损益",
     "按月末汇率计算外币单据余额的汇兑损益并记账：第一步选择外币，第二步确认月末汇率，第三步列出各单据的损益，完成后记账。",
     "Tab 在项目间移动；空格键选中。", "全选、全消：外币；上一步、下一步；完成：记账；取消。"},
    {35007002, 34008002, "frmEnd frmEndMX", "月末结账",
     "检查本月单据均已审核、制单后，将本月结账。结账以后本月不能再录入或修改单据。检查结果逐项列出，不通过的项目可查看明细。",
     "Tab 在按钮间移动；Enter 执行当前按钮。", "上一步、下一步：结账向导的步骤；结账；取消。"},
    {0, 0, "frmQXJZ", "取消结账", "取消最后一个已结账月份的结账，以便修改该月业务。", kCommonKeys, "确认：取消结账；取消。"},
    {0, 0, "frmCancelTJ", "取消操作条件",
     "选择要取消的操作类型（核销、转账、票据处理、汇兑损益等）以及%1和日期范围。", kConditionKeys,
     "确认：列出可取消的操作；取消。"},
    {0, 0, "frmCancel", "取消操作",
     "列出已记账但尚未制单的操作，选中后按确认逐一恢复到操作前的状态。",
     "方向键选择行；空格键选中；Alt+A 全选，Alt+C 全消；F5 查询；F6 确认；Esc 退出。",
     "全选、全消；查询：重新选择条件；确认：取消选中的操作；帮助；退出。"},
    {35010006, 34011007, "frmTableManager frmUserEdit", "账表管理",
     "按分类列出自定义账表。选中分类后新建，选中账表后打开或删除；系统预置的账表不能删除。在自定义报表窗口中，"
     "数据选择数据来源与列，标题设计表头，存盘保存。",
     "方向键在目录中移动；双击打开账表；Ctrl+N 新建。",
     "新建、打开、删除、退出；报表窗口：打印、预览、输出、数据、标题、存盘、另存、删除、帮助、退出。"},
    {0, 0, "FrmFindFP", "发票查询",
     "按条件查询发票：发票类型、%1、日期、编号、币种、金额、审核人、制单人等，结果在单据查询列表中显示。", kConditionKeys,
     "确  认：查询；取  消。"},
    {0, 0, "FrmFindDJ", "%2单查询",
     "按条件查询%2单：单据类型、%1、日期、编号、币种、金额、摘要、审核人、制单人等。单据按明细账中持有它余额的%1列出。",
     kConditionKeys, "确 认：查询；取 消。"},
    {0, 0, "FrmFindJSD", "结算单查询",
     "按条件查询付款（收款）结算单：%1、日期、编号、结算方式、金额、核销人等。", kConditionKeys, "确 认：查询；取 消。"},
    {35009001, 34010001, "FrmFindList", "单据查询列表",
     "显示单据查询的结果，最后一行为合计。双击或按单据查看原始单据，按详细查看核销记录，按凭证查看凭证。",
     "方向键选择行；双击打开单据。",
     "设置：列表的列；打印、预览、输出；查询：重新选择条件；单据；详细；凭证；格式：列的标题、宽度和顺序；帮助；退出。"},
    {0, 0, "frmVouchch frmJSDcx", "单据查看",
     "只读查看一张发票、%2单或结算单的内容及其余额，从列表、账表和查询中联查打开。",
     "Tab 在项目间移动；Esc 关闭。", "打印、预览、输出；首张、上张、下张、末张：翻看同类单据；帮助；退出。"},
    {0, 0, "FrmFindDjJS", "单据核销情况",
     "列出一张单据的结算和核销记录：结算单号、日期、金额和核销人。", "方向键选择行；Esc 关闭。",
     "打印、预览、输出；帮助；退出。"},
    {0, 0, "KdColSetDialog", "栏目设置",
     "选择列表显示哪些栏目以及它们的顺序和宽度，设置保存后下次打开列表时沿用。", "方向键选择栏目；空格键勾选。",
     "确认：保存设置；取消。"},
    {0, 0, "frmAlertTJ", "报警单查询条件",
     "选择报警的范围：%1、部门、业务员、截止日期、报警级别，以及按信用额度或信用期报警。", kConditionKeys,
     "确 认：列出报警单；取 消。"},
    {0, 0, "frmAlert", "报警单", "列出逾期或超出信用额度的%1及单据，按报警级别显示。", "方向键选择行。",
     "打印、预览、输出；过滤：重新选择条件；单据：查看原始单据；帮助；退出。"},
    {35009006, 34010007, "FrmYSAYTJ FrmYSAYZZ", "业务总账表",
     "按月列出查询对象（%1、分类、地区、部门、业务员等）的期初、本期%2发生、本期付款和期末余额。"
     "条件中选择查询对象、月份、币种和是否包含未审核单据。",
     kConditionKeys,
     "条件：确  认、取  消；账表：设置、打印、预览、输出；查询；明细：打开明细账；项目；详细；还原：恢复列格式；帮助；退出。"},
    {35009002, 34010002, "FrmYSZZCX", "业务余额表", "列出每个查询对象的期初余额、本期发生和期末余额，可切换金额式和外币金额式。",
     "方向键移动；双击打开明细账。", "设置、打印、预览、输出；查询；明细；项目；详细；帮助；退出。"},
    {35009003, 34010003, "FrmYSMXCX", "业务明细账", "逐笔列出查询对象的单据和结算，带余额；可联查单据和凭证。",
     "方向键移动；双击打开单据。", "设置、打印、预览、输出、连打；查询；总账；单据；凭证；还原；帮助；退出。"},
    {35009008, 34010009, "FrmYSDZD1 FrmYSDZD2", "对账单",
     "生成%1对账单：期初余额、本期各笔业务和期末余额，可包含已结清单据并附函证信息，用于与%1核对往来。", kConditionKeys,
     "确  认：生成对账单；取  消；对账单窗口：打印、预览、输出、连打、查询、单据、帮助、退出。"},
    {35009004, 34010004, "FrmYSZLFX1 FrmYSZLFX2", "%2账龄分析",
     "按账龄区间分析%1未结清余额的构成：选择分析对象、截止日期和账龄区间，结果按区间列出金额和比率。", kConditionKeys,
     "确 认：分析；设置账龄区间；结果窗口：打印、预览、输出、连打、查询、单据、项目、详细、比率、帮助、退出。"},
    {0, 0, "FrmYSSKFX1 FrmYSSKFX2", "付款账龄分析",
     "分析已付款项从单据日期到付款日期经过的天数，按账龄区间列出付款金额，反映付款及时程度。", kConditionKeys,
     "确 认：分析；设置账龄区间；结果窗口：打印、预览、输出、连打、查询、单据、详细、比率、帮助、退出。"},
    {35009005, 34010006, "FrmYSQKFX1 FrmYSQKFX2", "欠款分析",
     "按截止日期列出各%1的欠款：%2余额、预付款、信用额度和超额，可查看明细。", kConditionKeys,
     "确 认：分析；取 消；结果窗口：打印、预览、输出、查询、详细、切换、比率、帮助、退出。"},
    {35009007, 34010008, "frmSkyc frmYSSKYC2", "付款预测",
     "预测一段时间内到期需付的款项：选择预测期间、过期天数、对象个数，按%1或单据列出到期金额。", kConditionKeys,
     "确 认：预测；取 消；结果窗口：打印、预览、输出、查询、详细、展开、单据、帮助、退出。"},
    {35010001, 34011001, "FrmYEKMCX", "科目余额表",
     "按往来科目列出各%1的期初、借方、贷方和期末余额，可按部门、项目等汇总。", kConditionKeys,
     "确 认：查询；取 消；科目范围；项目范围；账表窗口：打印、预览、输出、查询、明细、项目、详细、累计、帮助、退出。"},
    {35010002, 34011002, "FrmYEKMMXZ", "科目明细账",
     "按往来科目逐笔列出凭证，带余额；可按%1、部门、项目查询，也可查看多栏明细账。", kConditionKeys,
     "确 认：查询；取 消；账表窗口：打印、预览、输出、查询、总账、凭证、项目、帮助、退出。"},
    {0, 0, "FrmZBPrint", "三栏明细账打印",
     "成批打印往来科目的三栏式明细账：选择科目、月份和%1范围。只打印满一页的账页，勾选“最后一页未满页也打印”可打印最后一页。",
     kConditionKeys, "打印、预览：三栏明细账；打印设置；取消。"},
    {0, 0, "KdMemoBook", "记事簿",
     "按日期记录备忘事项。有记事的日期在日历上加粗显示；登录当天有记事时自动打开。",
     "方向键在日历上选择日期；Tab 到记事内容；Alt+S 保存，Alt+D 删除。", "保存：保存当天记事；删除：删除当天记事；关闭。"},
    {0, 0, "frmCalculator", "计算器", "简单的四则运算计算器，结果可复制后粘贴到单据中。",
     "数字键、小数点和 + - * / 输入；Enter 或 = 计算；Backspace 退格；Delete 清除；Ctrl+C 复制结果。",
     "C：清除；&lt;：退格；数字、运算符和等号。"},
    {0, 0, "frmKJYL", "会计日历", "显示本账套各会计期间的起止日期。", "方向键查看各期间；Enter 或 Esc 关闭。", "退出。"},
    {0, 0, "frmBackground", "桌面", "以图标列出本模块的功能，单击或回车打开。", "方向键选择功能；Enter 打开。", ""},
    {0, 0, "frmBrowser", "网上链接", "在浏览器中打开产品网站或输入的网址，获取更新和服务信息。",
     "在地址栏输入以 http:// 或 https:// 开头的网址，按 Enter 打开。", ""},
    {0, 0, "frmAbout", "关于", "显示本模块的版本和运行环境。", "Enter 或 Esc 关闭。", "确定：关闭；系统信息：显示运行环境。"},
    {35012001, 34012001, "frmRemoteTJ frmRmtLst frmRmtMsg frmNoImport", "远程应用",
     "在不同地点的账套之间传递结算单据：发送时选择条件生成传输文件，接收时把收到的文件导入本账套，导入结果列出成功与未成功的单据及原因。",
     "方向键选择行；空格键选中；Ctrl+S 接收或发送。",
     "全选、全消；导出：生成传输文件；单据：查看单据；打印、预览、输出；帮助；退出。"},
};

// Returns the topic's id for the session's side; this is 0 when the topic has none on that side.
int idOf(const Topic &topic)
{
    return gSession.isReceivables() ? topic.receivablesId : topic.payablesId;
}

// Fills in the side's words: %1 becomes the counterparty (客户 or 供应商) and %2 the side (应收 or 应付).
// For example, for receivables, "%1档案" becomes "客户档案".
QString sideWords(const char *text)
{
    // Uses plain replace rather than QString::arg, so a text may hold %1 or %2 several times or
    // not at all.
    QString out = QString::fromUtf8(text);
    out.replace(QStringLiteral("%1"), gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商"));
    out.replace(QStringLiteral("%2"), gSession.isReceivables() ? QStringLiteral("应收") : QStringLiteral("应付"));
    return out;
}

QString titleOf(const Topic &topic)
{
    return sideWords(topic.title);
}

QString bodyOf(const Topic &topic)
{
    // Title and purpose are inserted into the HTML as they are, which is why the calculator's
    // buttons text writes "<" as &lt;.
    QString body = QStringLiteral("<h2>%1</h2><p>%2</p>").arg(titleOf(topic), sideWords(topic.purpose));
    // The shared F1/Esc line is appended to a topic's own keys, and only when the topic has keys
    // of its own.
    if (*topic.keys)
        body += QStringLiteral("<p><b>按键：</b>%1 %2</p>").arg(sideWords(topic.keys), QString::fromUtf8(kCommonKeys));
    // Topics with an empty buttons text, such as the contents, get no buttons paragraph.
    if (*topic.buttons)
        body += QStringLiteral("<p><b>按钮：</b>%1</p>").arg(sideWords(topic.buttons));
    return body;
}

bool serves(const Topic &topic, const QString &form)
{
    // An empty object name never matches, not even a topic whose forms text is empty.
    if (form.isEmpty())
        return false;
    const QStringList forms = QString::fromLatin1(topic.forms).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The match ignores case, so a window named "frmHlset" still finds the topic listing
    // "FrmHlset".
    return forms.contains(form, Qt::CaseInsensitive);
}

int indexOfId(int contextId)
{
    // Id 0 means no context id. It matches no topic, neither the contents nor other topics whose
    // id is 0.
    if (contextId == 0)
        return -1;
    // The first match in table order wins, using the ids of the current side.
    for (int i = 0; i < int(std::size(kTopics)); ++i) {
        if (idOf(kTopics[i]) == contextId)
            return i;
    }
    return -1;
}

// The topic of the window a widget sits in: the window's (or a part's) own
// topic by name first, then by its help context id; the contents when
// neither has one.
int indexOfWidget(const QWidget *widget)
{
    // Walks from the widget through its parents and stops after the first widget that is a window,
    // so a dialog's own name or id is used, never its owner's. Only an index above 0 counts as
    // found; 0 means the walk continues.
    const auto inWindow = [widget](const auto &found) {
        for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (const int index = found(w); index > 0)
                return index;
        }
        return 0;
    };
    // Every widget up to the window is tried by name before any is tried by id. So a grid with its
    // own HelpContextID inside a window named frmVouch still gets the frmVouch topic.
    if (const int byName = inWindow([](const QWidget *w) {
            // Starts at 1, skipping the contents.
            for (int i = 1; i < int(std::size(kTopics)); ++i) {
                if (serves(kTopics[i], w->objectName()))
                    return i;
            }
            return 0;
        }))
        return byName;
    // An unknown or missing id gives -1, clamped to 0, so the walk goes on. With no match anywhere
    // the result is 0, the contents.
    return inWindow([](const QWidget *w) { return std::max(0, indexOfId(w->property("HelpContextID").toInt())); });
}

} // namespace

frmHelp::frmHelp(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("帮助"));
    // The help widget is deleted once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);

    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("tvTopics"));
    m_contents->setHeaderHidden(true);
    m_contents->setRootIsDecorated(false);
    // One flat item per topic, in table order. The item's UserRole data is its table index, which
    // the selection handler passes to showIndex.
    for (int i = 0; i < int(std::size(kTopics)); ++i) {
        auto *item = new QTreeWidgetItem(m_contents, {titleOf(kTopics[i])});
        item->setData(0, Qt::UserRole, i);
    }
    m_topic = new QTextBrowser(this);
    m_topic->setObjectName(QStringLiteral("txtTopic"));
    // Links inside topic pages are not opened outside the program.
    m_topic->setOpenExternalLinks(false);
    // Choosing an item shows its topic; a null current item is ignored.
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            showIndex(item->data(0, Qt::UserRole).toInt());
    });
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With a window context, Esc closes the help from any of its child widgets while the help
    // window is active.
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_topic);
    splitter->setStretchFactor(1, 1);
    // These are the starting widths of the contents and the page; the page takes any extra width
    // on resize.
    splitter->setSizes({180, 480});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(700, 460);
    // Starts on the contents until a caller picks a topic.
    showIndex(0);
}

void frmHelp::showTopic(int contextId)
{
    // An id with no topic on the current side shows the contents.
    showIndex(std::max(0, indexOfId(contextId)));
}

void frmHelp::showTopicFor(const QWidget *widget)
{
    // Shows the topic found for the widget's window, or the contents when none is found.
    showIndex(indexOfWidget(widget));
}

// index must be a valid table index, since it indexes kTopics and the tree without a check.
void frmHelp::showIndex(int index)
{
    m_index = index;
    m_topic->setHtml(bodyOf(kTopics[index]));
    // Blocks the tree's signals so that setting its current item does not call showIndex again
    // through currentItemChanged.
    const QSignalBlocker quiet(m_contents);
    m_contents->setCurrentItem(m_contents->topLevelItem(index));
    // The title is "帮助 - " followed by the topic's title with the side words filled in.
    setWindowTitle(QStringLiteral("帮助 - ") + titleOf(kTopics[index]));
}

int frmHelp::shownTopic() const
{
    // Returns the shown topic's id for the current side; this is 0 for the contents and for topics
    // opened only by name.
    return idOf(kTopics[m_index]);
}

QString frmHelp::shownTitle() const
{
    return titleOf(kTopics[m_index]);
}

// Finds a widget's topic title without a help window, by the same lookup as showTopicFor.
QString frmHelp::topicOf(const QWidget *widget)
{
    return titleOf(kTopics[indexOfWidget(widget)]);
}

// Returns the title of index 0, the contents.
QString frmHelp::contentsTitle()
{
    return titleOf(kTopics[0]);
}

bool frmHelp::hasTopics(const QString &side)
{
    // Only "AP" and "AR" have topics; any other side text gives false.
    return side == QLatin1String("AP") || side == QLatin1String("AR");
}

// Unlike indexOfWidget, this walks past window boundaries to every parent and returns the first
// nonzero HelpContextID. It returns 0 when no widget on the path has one.
int frmHelp::contextIdOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant id = w->property("HelpContextID");
        // A property that is unset, or that converts to 0, is skipped.
        if (id.isValid() && id.toInt() != 0)
            return id.toInt();
    }
    return 0;
}
