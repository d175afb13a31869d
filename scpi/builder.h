// The command builder: a command id and the parameter store in, the finished
// command text in CtrScpi out.
#pragma once

namespace zq::scpi {

// Source line recorded with every result of the builder.
inline constexpr int kLineBuildScpiCmd = 1981;

// Builds command tmpScpiCmdId (0 .. 244) from the parameter store into CtrScpi,
// NUL-terminated, and sets m_cmdLength to its length. The text always goes to
// CtrScpi, whose size is known; buffer is only tested for null (nothing is
// built, result 0). tmpInstrHandle, intPara1 and intPara2 are not used.
//
// Result 0, or -10003 with CtrScpi and m_cmdLength unchanged when the id lies
// outside the catalogue, a Bool, Enum or unit slot the command reads holds an
// index outside its text table, a text the command carries (a zq5082Str field,
// whoever wrote it there, or a keyword table's entry) is not printable ASCII or
// holds a ';', or a point a list command sends is NaN or infinite. Every result
// is recorded on the error stack (module ZQ5082scpi, line kLineBuildScpiCmd).
//
// A list command sends ListSwepPointNum points, at most the 1601 a list holds.
long BuildScpiCmd(unsigned long tmpInstrHandle, short tmpScpiCmdId, char *buffer, short intPara1,
                  short intPara2);

}  // namespace zq::scpi
