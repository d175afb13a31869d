// The VISA resource manager session and the instrument table.
#include "ZQ5082drive.h"

uint32_t viData;
