/*
 * Turns error codes into texts for the driver's exported look-up functions, writing each text into
 * a caller's buffer of kTextSize (256) bytes. Driver codes and the instrument's error list are
 * searched in two fixed tables by lookup, which stops at the first record with the code or at the
 * -20000 sentinel that ends each table. Codes of the user-interface, formatted-I/O and general
 * libraries go to the engine's error-text function. VISA statuses go to the VISA status
 * description, with a local text when that yields none. GetErrorInfo picks the source from an
 * error type as the error stack records it, while SmartGetErrorInfo derives the source from the
 * code's range.
 */
#include "error/texts.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "platform/engine/engine.h"
#include "platform/visa/status_text.h"
#include "platform/visa/visa.h"

namespace zq {
namespace errtext {
namespace {

// The driver's own codes, in their fixed order.
const ErrorTextRecord m_driverTexts[] = {
#define ZQ_ERROR_TEXT(symbol, number, text) {number, text},
    ZQ_DRIVER_ERRORS(ZQ_ERROR_TEXT)
#undef ZQ_ERROR_TEXT
};

// The instrument's error list, in its fixed order. Several codes come again
// with a detail after a semicolon; the first record of a code is the one found.
const ErrorTextRecord m_instrumentTexts[] = {
    {0, "No error"},
    {-1, "Undefined error"},
    {1, "Attenuator hold setting over range;Power set to lower limit."},
    {1, "Attenuator hold setting over range;Power set to upper limit."},
    {2, "Synthesizer unlocked"},
    {3, "Output Section input overdrive"},
    {4, "Output unleveled"},
    {5, "Reference unlocked"},
    {6, "Het VCO unlocked"},
    {7, "Reference Oven cold"},
    {8, "Reference board: 10 Mhz reference signal bad or missing"},
    {100, "Infomation not fount to match error ID."},
    {101, "Open error.txt fail"},
    {102, "fpErr=NULL,Cannot close file"},
    {103, "SubErrorId error"},
    {104, "Cannot found ErrorId in Error.txt"},
    {120, "farmalloc memory fail"},
    {121, "count to be read more than nBuffCount"},
    {122, "count to be read less than 0"},
    {123, "count to be write less than 0"},
    {124, "count to be write more than fifo remain space"},
    {140, "Open file fail"},
    {141, "Close file fail"},
    {142, "Para's count less than para's size"},
    {160, "Para Index error"},
    {170, "CalLoAndNfFreq failed"},
    {-100, "Command error"},
    {-100, "Command error;R0:No standby mode allowed."},
    {-100, "Command error;Remote active function DN/UP not available."},
    {-100, "Command error;LO: No low bandwidth ALC mode allowed."},
    {-101, "Invalid character"},
    {-102, "Syntax error"},
    {-103, "Invalid separator"},
    {-104, "Data type error"},
    {-105, "GET not allowed"},
    {-108, "Parameter not allowed"},
    {-109, "Missing parameter"},
    {-110, "Command header error"},
    {-111, "Header separator error"},
    {-112, "Program mnemonic too long"},
    {-113, "Undefined header"},
    {-114, "Header suffix out of range"},
    {-120, "Numeric data error"},
    {-121, "Invalid character in number"},
    {-123, "Exponent too large"},
    {-124, "Too many digits"},
    {-128, "Numeric data not allowed"},
    {-130, "Suffix error"},
    {-131, "Invalid suffix"},
    {-134, "Suffix too long"},
    {-138, "Suffix not allowed"},
    {-140, "Character data error"},
    {-141, "Invalid character data"},
    {-144, "Character data too long"},
    {-148, "Character data not allowed"},
    {-150, "String data error"},
    {-151, "Invalid string data"},
    {-158, "String data not allowed"},
    {-160, "Block data error"},
    {-161, "Invalid block data"},
    {-168, "Block data not allowed"},
    {-170, "Expression data error"},
    {-171, "Invalid expression"},
    {-178, "Expression data not allowed"},
    {-180, "Macro error"},
    {-181, "Invalid outside macro definition"},
    {-183, "Invalid inside macro definition"},
    {-184, "Macro parameter error"},
    {-200, "Execution Error"},
    {-201, "Invalid while in local"},
    {-202, "Settings lost due to rtl"},
    {-210, "Trigger error"},
    {-211, "Trigger ignored"},
    {-212, "Arm ignored"},
    {-213, "Init ignored"},
    {-213, "Init ignored;Unable to sweep due to sweep being in an error state. The sweep error should be fixed."},
    {-213, "Init ignored;Cannot initiate sweep in manual mode."},
    {-213, "Init ignored;Sweep is already initiated."},
    {-213, "Init ignored;Sweep is already continuously initiated."},
    {-214, "Trigger deadlock"},
    {-215, "Arm deadlock"},
    {-220, "Parameter error"},
    {-221, "Settings conflict"},
    {-221, "Settings conflict;lists are of unequal size. Set one list equal to size one, or make their sizes equal."},
    {-221, "Settings conflict;The selected external trigger setting conflicts with the previous setting."},
    {-221, "Settings conflict;FM2/PM2 value set greater than FM1/PM1 value. FM1/PM1 changed to match FM2/PM2 value."},
    {-221, "Settings conflict;FM1/PM1 value set less than FM2/PM2 value. FM2/PM2 changed to match FM1/PM1 value."},
    {-221, "Settings conflict;Enabled mod source conflicts with previously enabled mod source. Previous mod disabled."},
    {-221, "Settings conflict;FM & PM not allowed."},
    {-221, "Settings conflict;Pattern repeat is changed to continuous because data source is external."},
    {-222, "Data out of range"},
    {-222, "Data out of range;value clipped to lower limit."},
    {-222, "Data out of range;value clipped to upper limit."},
    {-222, "Data out of range;Synthesizer:Frequency out of bounds."},
    {-222, "Data out of range;Manual point exceeds list sizes. Limiting to maximum point."},
    {-222, "Data out of range;Manual point exceeds frequency list size. Limiting to maximum point."},
    {-222, "Data out of range;Manual point exceeds power list size. Limiting to maximum point."},
    {-223, "Too much data"},
    {-223, "Too Much Data;The number of list points exceeds the maximum allowed."},
    {-224, "Illegal parameter value"},
    {-225, "Out of memory"},
    {-226, "Lists not same length"},
    {-230, "Data corrupt or stale"},
    {-231, "Data questionable"},
    {-232, "Invalid format"},
    {-233, "Invalid version"},
    {-240, "Hardware error"},
    {-241, "Hardware missing"},
    {-241, "Hardware missing; Installed option boards do not match configuration information."},
    {-250, "Mass storage error"},
    {-250, "Mass storage error; EEPROM write timeout."},
    {-252, "Missing media"},
    {-253, "Corrupt media"},
    {-253, "Corrupt media;User File System"},
    {-254, "Media full"},
    {-254, "Media full; Unable to delete saved state from non-volatile memory. No instrument state change."},
    {-254, "Media full; Save a state register ignored."},
    {-254, "Media full; Save a state register failed. State marked available."},
    {-255, "Directory full"},
    {-256, "File name not found"},
    {-256, "File name not found;The internal list file was not found. There is no list data to return"},
    {-257, "File name error"},
    {-257, "File name error;Delete empty sequence . Delete sequence ignored."},
    {-257, "File name error;Delete a non-saved state register. Delete register ignored."},
    {-257, "File name error;Directory does not support extenders."},
    {-257, "File name error;Empty filename"},
    {-257, "File name error;Illegal extender"},
    {-257, "File name error;Illegal filename character"},
    {-257, "File name error;Only one “:” is allowed."},
    {-257, "File name error;Only one “@” is allowed."},
    {-258, "Media protected"},
    {-260, "Expression error"},
    {-261, "Math error in expression"},
    {-270, "Macro error"},
    {-271, "Macro syntax error"},
    {-272, "Macro execution error"},
    {-273, "Illegal macro label"},
    {-274, "Macro parameter error"},
    {-275, "Macro definition too long"},
    {-276, "Macro recursion error"},
    {-277, "Macro redefinition not allowed"},
    {-278, "Macro header not found"},
    {-280, "Program error"},
    {-281, "Cannot create program"},
    {-282, "Illegal program name"},
    {-283, "Illegal variable name"},
    {-284, "Program currently running"},
    {-285, "Program syntax error"},
    {-286, "Program runtime error"},
    {-286, "Program runtime error;Floating-Point Exception"},
    {-290, "Memory use error"},
    {-291, "Out of memory"},
    {-292, "Referenced name does not exist"},
    {-293, "Referenced name already exists"},
    {-294, "Incompatible type"},
    {-300, "Device-specific error"},
    {-310, "System error"},
    {-310, "System error;RS232 buffer overflow:character lost."},
    {-310, "System error;Cannot change manual point until list mode error condition cleared."},
    {-310, "System error;Unable to determine which attenuator is installed."},
    {-311, "Memory error"},
    {-312, "PUD memory lost"},
    {-313, "Calibration memory lost"},
    {-314, "Save/recall memory loss"},
    {-315, "Configuration memory lost"},
    {-315, "Configuration memory lost;Persistent state preset. Using factory defaults."},
    {-315, "Configuration memory lost;Persistent state version is bad. Using factory defaults."},
    {-315, "Configuration memory lost;Persistent state checksum is bad. Using factory defaults."},
    {-320, "Storage fault"},
    {-321, "Out of memory"},
    {-321, "Out of memory;Unable to verify instrument state file."},
    {-321, "Out of memory;Memory catalog failed."},
    {-321, "Out of memory;Unable to display timeslot window."},
    {-321, "Out of memory;Unable to display protocol window."},
    {-321, "Out of memory;Unable to display format window."},
    {-321, "Out of memory;Cannot uncompress file."},
    {-321, "Out of memory;Cannot precalculate frequencies. Try fewer frequencies."},
    {-321, "Out of memory;Object Memory Area"},
    {-321, "Out of memory;List formation"},
    {-321, "Out of memory;Unable to check Data Generator memory."},
    {-330, "Self-test failed"},
    {-330, "Self-test failed;Power supply selftest failure"},
    {-330, "Self-test failed;EEPROM header checksum error."},
    {-330, "Self-test failed;Data Generator Memory Test."},
    {-330, "Self-test failed;Burst Generator Memory Test."},
    {-330, "Self-test failed;Bad address position ."},
    {-340, "Calibration failed"},
    {-350, "Queue overflow"},
    {-360, "Communication error"},
    {-361, "Parity error in program message"},
    {-362, "Framing error in program message"},
    {-400, "Query Error"},
    {-410, "Query INTERRUPTED"},
    {-420, "Query UNTERMINATED"},
    {-430, "Query DEADLOCKED"},
    {-440, "Query UNTERMINATED after indefinite response"},
    {1000, "A1 function pass an invalid enumerative(or switch) parameter."},
    {1001, "A1 function pass a lager numeric parameter."},
    {1002, "A1 function pass a smaller numeric parameter."},
    {1003, "Can not load A1 file."},
    {1004, "Can not save A1 file."},
    {1005, "Can not alloc memory for A1 parameter."},
    {1006, "A1 selfTest fail."},
    {1007, "Can not creat A1 file."},
    {1008, "Found IRQ0 error( ext ref )."},
    {1009, "Found IRQ1 error( ref unlock )."},
    {1010, "Found IRQ2 error( lo unlock )."},
    {1011, "Found IRQ3 error( dec unlock )."},
    {1012, "Found IRQ4 error( yo unlock )."},
    {1013, "Found IRQ5 error( alc low unlock )."},
    {1014, "Found IRQ6 error( alc high unlock )."},
    {1015, "Found IRQ7 error( sweep unlock )."},
    {1016, "Found IRQ8 error( yo low unlock )."},
    {1017, "Found IRQX error."},
    {1400, "A5 function pass an invalid enumerative(or switch) parameter."},
    {1401, "A5 function pass a lager numeric parameter."},
    {1402, "A5 function pass a smaller numeric parameter."},
    {1403, "Can not load A5 file."},
    {1404, "Can not save A5 file."},
    {1405, "Can not alloc memory for A5 parameter."},
    {1406, "Can not creat A5 file."},
    {1500, "A6 function pass an invalid enumerative(or switch) parameter."},
    {1501, "A6 function pass a lager numeric parameter."},
    {1502, "A6 function pass a smaller numeric parameter."},
    {1503, "Can not load A6 file."},
    {1504, "Can not save A6 file."},
    {1505, "Can not alloc memory for A6 parameter."},
    {1506, "Can not creat A6 file."},
    {1600, "error index: A7Output para error."},
    {1900, "error index: Read ram index parameter."},
    {1900, "error index: fast slow sweep parameter."},
    {1900, "error index: sweep output switch status."},
    {1900, "error index: marker ctrl status."},
    {1901, "Sweep status: InitiateA10 error."},
    {2000, "error index: set port2c6 pdopenOrclose When CwFreq error."},
    {2000, "error index: set CorrcontrPara error."},
    {2000, "error index: set port2c6CwFilter error."},
    {2000, "error index: set port2c6 FMSUM Path error."},
    {2000, "error index: set port2c6NarrowWideSweep error."},
    {1700, "Input Error: Wrong PhaseDetect Dir"},
    {1701, "set A7Output para error!"},
    {1702, "PL3316_YO::ref_sel_ctrl,illegal parameter!"},
    {1703, "PL3316_YO::PLL_detect_ctrl,illegal parameter!"},
    {1704, "Input Error: Wrong yoloop WaveBand Selection."},
    {1800, "PL3316_ALC::log_line_am_ctrl,illegal parameter!"},
    {1801, "PL3316_ALC::tmp_ref_sel_ctrl,illegal parameter"},
    {2100, "PL3316_RFJK::FilterSelect() parameter error."},
    {-20000, "Unknown error number"},
};

// Shared by the three engine-backed look-ups. A null buffer is refused with kNullPointer before
// the engine sees it. The engine is told the buffer holds kTextSize bytes, and whatever the engine
// answers, the result here is 0.
long engineText(engine::ErrorLibrary library, long code, char *out) {
    if (out == nullptr) return kNullPointer;
    engine::errorText(library, code, out, kTextSize);
    return 0;
}

}  // namespace

// The count comes from the array itself, so it takes in the last ZQ_DRIVER_ERRORS entry,
// kErrUnknown (-20000), which is the sentinel that ends the search.
Table driverTable() { return {m_driverTexts, sizeof m_driverTexts / sizeof m_driverTexts[0]}; }

// Counted the same way; the table's last record is {-20000, "Unknown error number"}, so it ends
// with the sentinel like the driver table.
Table instrumentTable() { return {m_instrumentTexts, sizeof m_instrumentTexts / sizeof m_instrumentTexts[0]}; }

// A linear scan from the first record. Order therefore decides the answer. A code listed several
// times gets its first text, so -221 yields plain "Settings conflict", never one of its detailed
// variants. A code not held, such as 9999, runs on to the -20000 record and gets "Unknown error
// number". Any record after a sentinel could never be reached.
long lookup(const Table &table, long code, char *out) {
    if (out == nullptr) return kNullPointer;
    for (std::size_t i = 0; i < table.size; ++i) {
        const ErrorTextRecord &record = table.records[i];
        // The sentinel test is on the record, not on the code asked for. Asking for -20000 itself
        // and asking for an unknown code therefore end on the same record.
        if (record.code == kSentinelCode || record.code == code) {
            // strlen + 1 also copies the terminator. In C++ a text array of kTextSize chars cannot
            // be initialised from a longer literal, so at most kTextSize bytes are written, which
            // is why out must hold kTextSize.
            std::memcpy(out, record.text, std::strlen(record.text) + 1);
            return 0;
        }
    }
    out[0] = '\0';  // unreachable: every table ends with its sentinel
    return 0;
}

}  // namespace errtext
}  // namespace zq

using zq::errtext::kNullPointer;

// Searches the driver's own codes: -10022 gives "Found NULL pointer", 0 gives "Succeed", and an
// unlisted code such as -10030 gives "Unknown error number". The result is 0, or kNullPointer for
// a null buffer.
extern "C" long GetUserApiErrorInfo(long tmpErrorCode, char *tmpErrorInfo) {
    return zq::errtext::lookup(zq::errtext::driverTable(), tmpErrorCode, tmpErrorInfo);
}

// Searches the instrument's error list: code 1 gives the "Power set to lower limit." text, because
// that record comes before the upper-limit one.
extern "C" long GetUserBoardErrorInfo(long tmpErrorCode, char *tmpErrorInfo) {
    return zq::errtext::lookup(zq::errtext::instrumentTable(), tmpErrorCode, tmpErrorInfo);
}

// The user-interface library's texts. The result is 0 unless the buffer is null.
extern "C" long GetUirErrorInfo(long tmpErrorCode, char *tmpErrorInfo) {
    return zq::errtext::engineText(zq::engine::ErrorLibrary::UserInterface, tmpErrorCode, tmpErrorInfo);
}

// The formatted-I/O library's texts, with the same results as the user-interface look-up.
extern "C" long GetFmtIoErrorInfo(long tmpErrorCode, char *tmpErrorInfo) {
    return zq::errtext::engineText(zq::engine::ErrorLibrary::FormattedIo, tmpErrorCode, tmpErrorInfo);
}

// The general library's texts. This is also where GetErrorInfo and SmartGetErrorInfo send any code
// they do not place elsewhere.
extern "C" long GetDefaultErrorInfo(long tmpErrorCode, char *tmpErrorInfo) {
    return zq::errtext::engineText(zq::engine::ErrorLibrary::General, tmpErrorCode, tmpErrorInfo);
}

extern "C" long GetVisaErrorInfo(long tmpErrorCode, char *tmpErrorInfo) {
    // Unlike the other look-ups, this one returns a VISA status rather than 0 on success.
    if (tmpErrorInfo == nullptr) return kNullPointer;
    // A long wider than a VISA status would be cut to some other status: no VISA knows it.
    if (tmpErrorCode < INT32_MIN || tmpErrorCode > INT32_MAX) {
        // snprintf stays within kTextSize and cuts a longer text, though a 64-bit long in decimal
        // plus the words fits well inside 256 bytes.
        std::snprintf(tmpErrorInfo, zq::errtext::kTextSize, "Unknown status value %ld.", tmpErrorCode);
        return VI_WARN_UNKNOWN_STATUS;
    }
    // Emptied first so that the check after the call can tell whether the library wrote anything
    // into the buffer.
    tmpErrorInfo[0] = '\0';
    // No session is passed, so the status is described without reference to any open instrument.
    ViStatus status = zqViStatusDesc(VI_NULL, static_cast<ViStatus>(tmpErrorCode), tmpErrorInfo);
    // A vendor library that refuses leaves the buffer as it was; the caller still gets a text.
    if (status < 0 && tmpErrorInfo[0] == '\0') zq::visa::describeStatus(static_cast<ViStatus>(tmpErrorCode), tmpErrorInfo);
    // The library's own status comes back even when the local text was used, so a caller may
    // receive a negative status together with a readable text.
    return status;
}

// The type numbers are those of ErrorType: 1 user interface, 2 formatted I/O, 3 VISA, 4 driver, 5
// instrument. Type 0 (general) and any unlisted number fall to the general library.
extern "C" long GetErrorInfo(unsigned short tmpErrorType, long tmpErrorCode, char *tmpErrorInfo) {
    switch (tmpErrorType) {
    // Each case returns the callee's result unchanged, so the result's meaning depends on the
    // source chosen: a VISA status for type 3, and 0 or kNullPointer for the others.
    case 1: return GetUirErrorInfo(tmpErrorCode, tmpErrorInfo);
    case 2: return GetFmtIoErrorInfo(tmpErrorCode, tmpErrorInfo);
    case 3: return GetVisaErrorInfo(tmpErrorCode, tmpErrorInfo);
    case 4: return GetUserApiErrorInfo(tmpErrorCode, tmpErrorInfo);
    case 5: return GetUserBoardErrorInfo(tmpErrorCode, tmpErrorInfo);
    default: return GetDefaultErrorInfo(tmpErrorCode, tmpErrorInfo);
    }
}

// The same ranges by which the error stack derives a type from a code.
extern "C" long SmartGetErrorInfo(long tmpErrorCode, char *tmpErrorInfo) {
    // The ranges are tested in this order, and the first one that holds decides. -1073807105 and
    // anything below it counts as VISA.
    if (tmpErrorCode <= -1073807105L) return GetVisaErrorInfo(tmpErrorCode, tmpErrorInfo);
    // -100 lands here and gets the user-interface library's text, not the instrument list's
    // "Command error". No code range leads to the instrument table, because the stack never
    // derives type 5 from a code.
    if (tmpErrorCode >= -152 && tmpErrorCode <= -1) return GetUirErrorInfo(tmpErrorCode, tmpErrorInfo);
    // Both bounds are inclusive, so -20000 and -10000 reach the driver table: -20000 yields
    // "Unknown error number", and a gap such as -10030 reaches the sentinel's text too.
    if (tmpErrorCode >= -20000 && tmpErrorCode <= -10000) return GetUserApiErrorInfo(tmpErrorCode, tmpErrorInfo);
    // Everything else ends here, including 0, positive codes, and values such as -200 that lie
    // between the ranges.
    return GetDefaultErrorInfo(tmpErrorCode, tmpErrorInfo);
}
