/* A plain C client of the public header: it must compile as C and link against
 * the shared library. It touches every exported table and calls a few entries. */
#include <stdio.h>
#include <string.h>

#include "ZQ5082drive.h"

int main(void) {
    long code = 1;
    char module[256];
    int line = 0;
    unsigned short type = 9;

    if (InitialErrorStack(&ErrorStatck, 0) != 0) return 1;
    if (InitialDrvVar(0) != 0) return 2;
    if (zq5082Number.FreqCw[0] != 1e9 || zq5082Number.FreqCw[1] != 6e9 || zq5082Number.FreqCw[2] != 9000) return 3;
    if (zq5082Unit.FreqCw != 3 || zq5082Bool.PowAttStat != 1 || zq5082Enum.AmDeepStat != 1) return 4;
    if (strcmp(zq5082Str.SystLanMask, "255.255.255.0") != 0) return 5;
    if (m_workAttr != 0) return 6;
    if (InitialDrvVar(7) != -10003) return 7;
    if (GetLastErrorStack(&ErrorStatck, &code, &type, module, &line) != 0) return 8;
    /* The builder's initialisation fails first; the repeat is recorded once. */
    if (code != -10003 || type != 4 || strcmp(module, "ZQ5082scpi") != 0 || line != 2137) return 9;
    (void)CtrScpi[0];
    (void)viData;
    printf("C client: ok\n");
    return 0;
}
