/* The C counterpart of `zq5082 get FreqCw` for bench_cli_oneshot: a program
 * that opens the instrument through the driver, queries the CW frequency,
 * prints it and ends. Usage: oneshot_query RESOURCE (not a bench_ program: make bench runs those without arguments) */
#include <stdio.h>

#include "ZQ5082drive.h"

int main(int argc, char **argv) {
    unsigned long handle = 0;
    double hz = 0;
    if (argc != 2) return 2;
    if (ZQ5082_init(argv[1], 0, 0, &handle) != 0) return 1;
    const long status = ZQ5082_QurFreqCw(handle, &hz);
    ZQ5082_close(handle);
    if (status != 0) return 1;
    printf("%.0f\n", hz);
    return 0;
}
