// IEEE 488.2 common commands.
#include "drv/command.h"

// The ZQ_EXEC lines are the standard's commands that get no reply (*CLS, *OPC, *RST, *TRG, *WAI).
// Each ZQ_ROW1 query passes the caller's arg to its reply reader; IDN also gets the store's Idn
// text buffer with its size, while OPC, STB and TST get their number slots.
ZQ_EXEC(SetCls, 174)
ZQ_SET_PLAIN(Ese, 175)
ZQ_QUR_PLAIN_SHORT(Ese, 176, "查询ESE时失败!")
// The event status register is handed to the caller as text only.
ZQ_ROW1(QurEsr, char *, zq::cmd::queryWholeReply(tmpInstrHandle, arg, nullptr, 0, 177, "查询ESR时失败!", __LINE__))
ZQ_ROW1(QurIdn, char *,
        zq::cmd::queryWholeReply(tmpInstrHandle, arg, zq5082Str.Idn, sizeof zq5082Str.Idn, 178, "查询IDN时失败!",
                                 __LINE__))
ZQ_EXEC(SetOpc, 179)
ZQ_ROW1(QurOpc, short *,
        zq::cmd::querySlotShort(tmpInstrHandle, arg, &zq5082Number.Opc, true, 180, "查询OPC时失败!", __LINE__))
ZQ_EXEC(SetRst, 181)
ZQ_SET_PLAIN(Sre, 182)
ZQ_QUR_PLAIN_SHORT(Sre, 183, "查询SRE时失败!")
ZQ_ROW1(QurStb, short *,
        zq::cmd::querySlotShort(tmpInstrHandle, arg, &zq5082Number.Stb, false, 184, "查询STB时失败!", __LINE__))
ZQ_EXEC(SetTrg, 185)
ZQ_EXEC(SetWai, 186)
ZQ_ROW1(QurTst, short *,
        zq::cmd::querySlotShort(tmpInstrHandle, arg, &zq5082Number.Tst, false, 168, "查询TST时失败!", __LINE__))
