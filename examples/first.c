/* first.c: set a CW frequency and a power level, switch the RF on, read back. */
#include <stdio.h>
#include <stdlib.h>

#include "ZQ5082drive.h"

int main(int argc, char **argv) {
    char resource[256] = "TCPIP0::192.168.1.100::5025::SOCKET";
    const char *given = argc > 1 ? argv[1] : getenv("ZQ5082_RESOURCE");
    unsigned long h = 0;
    double f = 0, p = 0;
    long result;
    if (given) snprintf(resource, sizeof resource, "%s", given);

    result = ZQ5082_init(resource, 0, 0, &h);
    if (result != 0) {
        char text[256], cause[512] = "";
        SmartGetErrorInfo(result, text);
        ZQ5082_GetFailureCause(0, cause, sizeof cause); /* why, in words: "RESOURCE: connection refused ..." */
        fprintf(stderr, "%s: %ld %s\n%s\n", resource, result, text, cause[0] ? cause : "(no cause known)");
        return 1;
    }
    ZQ5082_SetFreqCw(h, 2.5e9); /* clamped to 9 kHz .. 6 GHz */
    ZQ5082_SetPowLev(h, -10.0);
    ZQ5082_SetOutpStat(h, 1);
    ZQ5082_QurFreqCw(h, &f);
    ZQ5082_QurPowLev(h, &p);
    printf("%.0f Hz, %.2f dBm\n", f, p);
    return ZQ5082_close(h) == 0 ? 0 : 1;
}
