/*
 * A first program against ZQ5082drive: open a generator, identify it, set a CW
 * frequency, a power level and the RF output, read them back, look at the
 * instrument's event status and the driver's error stack, and close.
 *
 * Usage: demo RESOURCE, e.g. demo TCPIP0::127.0.0.1::5025::SOCKET; without
 * RESOURCE the one in $ZQ5082_RESOURCE (zq5082-sim --run sets it).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZQ5082drive.h"

static int failures = 0;

/* Prints one step and its result code; a failing step is explained in words. */
static void report(const char *step, long result) {
    char text[256];
    if (result == 0) {
        printf("  %-44s ok\n", step);
        return;
    }
    SmartGetErrorInfo(result, text);
    printf("  %-44s FAILED: %ld (%s)\n", step, result, text);
    ++failures;
}

int main(int argc, char **argv) {
    const char *resource = argc > 1 ? argv[1] : getenv("ZQ5082_RESOURCE");
    if (resource == NULL || *resource == '\0') resource = "TCPIP0::127.0.0.1::5025::SOCKET";
    unsigned long handle = 0;
    char idn[1601] = "";
    char esr[1601] = "";
    double frequency = 0, level = 0;
    unsigned short output = 0;
    long count = 0;

    printf("ZQ5082drive demo: %s\n", resource);
    report("open the instrument", ZQ5082_init((char *)resource, 1, 1, &handle));
    if (failures) {
        char cause[512] = "";
        ZQ5082_GetFailureCause(0, cause, sizeof cause);
        printf("    why: %s\n", cause[0] ? cause : "(no cause known)");
        return 1;
    }

    report("ask who it is (*IDN?)", ZQ5082_QurIdn(handle, idn));
    printf("    identity: %s\n", idn);

    report("clear its status (*CLS)", ZQ5082_SetCls(handle));
    report("set CW frequency 2.5 GHz", ZQ5082_SetFreqCw(handle, 2.5e9));
    report("set power level -10 dBm", ZQ5082_SetPowLev(handle, -10.0));
    report("switch RF output on", ZQ5082_SetOutpStat(handle, 1));

    report("read the CW frequency back", ZQ5082_QurFreqCw(handle, &frequency));
    printf("    CW frequency: %.3f Hz\n", frequency);
    report("read the power level back", ZQ5082_QurPowLev(handle, &level));
    printf("    power level: %.2f dBm\n", level);
    report("read the RF output state back", ZQ5082_QurOutpStat(handle, &output));
    printf("    RF output: %s\n", output ? "on" : "off");

    report("read the event status register (*ESR?)", ZQ5082_QurEsr(handle, esr));
    printf("    event status: %s\n", esr);

    /* A frequency above 6 GHz is clamped to the upper limit, not refused. */
    report("set CW frequency 7 GHz (clamped)", ZQ5082_SetFreqCw(handle, 7e9));
    printf("    stored: %.0f Hz\n", zq5082Number.FreqCw[0]);

    GetErrorCount(&ErrorStatck, &count);
    printf("  driver error stack holds %ld entr%s\n", count, count == 1 ? "y" : "ies");
    while (count-- > 0) {
        long code = 0;
        unsigned short type = 0;
        char module[256], text[256];
        int line = 0;
        PopErrorStack(&ErrorStatck, &code, &type, module, &line);
        GetErrorInfo(type, code, text);
        printf("    %ld (%s) at %s:%d\n", code, text, module, line);
    }

    report("switch RF output off", ZQ5082_SetOutpStat(handle, 0));
    report("close the instrument", ZQ5082_close(handle));
    printf("%s\n", failures ? "demo finished with failures" : "demo finished: all steps ok");
    return failures ? 1 : 0;
}
