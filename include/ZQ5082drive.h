/*
 * ZQ5082drive: instrument driver of the ZQ5082 family of microwave signal
 * generators (9 kHz to 6 GHz, -127 to +25 dBm).
 *
 * The one public header. Usable from C and C++. Every exported function returns
 * a result code: 0 on success, a negative driver code (-10000 to -10025,
 * -20000), an engine code (-152 to -1) or a VISA status. Failures are recorded
 * on the global error stack ErrorStatck; see GetLastErrorStack and GetErrorInfo.
 *
 * The exported data tables below are the driver's mirror of the instrument's
 * settings. Their layout is fixed (fixed-width fields, natural alignment) and
 * the same on every platform.
 *
 * Threads: every function may be called from any thread at any time. Calls on
 * one session run one after another; calls on different sessions run at the
 * same time, and a slow instrument holds no other (its I/O runs outside the
 * driver's lock over the shared state: the store, CtrScpi, ReplyBuf, the
 * instrument table and current instrument, the error stack). Each call leaves
 * those as a complete call would; a program that reads them directly while
 * other threads call the driver brackets its reads with ZQ5082_LockSharedData
 * and ZQ5082_UnlockSharedData. The error stack is shared by all threads: its
 * newest entry may be another thread's. Pop-ups and delays run outside every
 * lock, so their handlers may call the driver, from any thread.
 */
#ifndef ZQ5082DRIVE_H
#define ZQ5082DRIVE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ZQ_BUILDING_LIBRARY)
#    define ZQ_API __declspec(dllexport)
#  else
#    define ZQ_API __declspec(dllimport)
#  endif
#  if defined(_WIN64)
#    define ZQ_STDCALL
#  else
#    define ZQ_STDCALL __stdcall
#  endif
#  define ZQ_CDECL __cdecl
#else
#  define ZQ_API __attribute__((visibility("default")))
#  define ZQ_STDCALL
#  define ZQ_CDECL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Parameter store                                                          */
/* ------------------------------------------------------------------------ */

/*
 * Numeric slots. A triple is three values in the order value, upper limit,
 * lower limit: Slot[0] is the value, Slot[1] the upper and Slot[2] the lower
 * limit. A list holds 1601 points followed by its upper and lower limit.
 * The structs are generated from the slot rows (drv/store_slots.def) by
 * `make prototypes`.
 */
#define ZQ5082_LIST_POINTS 1601

/* BEGIN store */
struct zq5082NumberTable {
    double   FreqCw[3];
    double   FreqRef[3];
    double   FreqMult[3];
    double   FreqOffs[3];
    double   PowLev[3];
    int32_t  PowAtt[3];
    double   PowRef[3];
    double   PowOffs[3];
    double   UcomPairFreq[3];
    double   UcomPairPow[3];
    int32_t  UcomAutoPgpibaddr[3];
    int32_t  SwpManDot[3];
    double   SwpsFreqStar[3];
    double   SwpsFreqStop[3];
    double   SwpsPowoffsStar[3];
    double   SwpsPowoffsStop[3];
    double   SwpsDwel[3];
    int32_t  SwpsDots[3];
    double   ListFreq[ZQ5082_LIST_POINTS];
    double   ListFreqUpper;
    double   ListFreqLower;
    double   ListPow[ZQ5082_LIST_POINTS];
    double   ListPowUpper;
    double   ListPowLower;
    double   ListDwell[ZQ5082_LIST_POINTS];
    double   ListDwellUpper;
    double   ListDwellLower;
    double   SwplAllDwel[3];
    double   SwplAllPowoffs[3];
    double   PulmWid[3];
    double   PulmPer[3];
    double   PulmDelay[3];
    double   AmRate[3];
    double   AmDepth[3];
    double   FmRate[3];
    double   FmDev[3];
    double   PmRate[3];
    double   PmOffs[3];
    int32_t  IntRefadjuUser[3];
    int32_t  SystGpibAddr[3];
    int32_t  UcomPoints;
    int32_t  SwplGetFreq;
    int32_t  SwplGetPowoffs;
    int32_t  SwplGetDwel;
    int32_t  Tst;
    int32_t  Ese;
    int32_t  Esr;
    int32_t  Opc;
    int32_t  Sre;
    int32_t  Stb;
    uint16_t ListSwepPointNum[3];
    double   AmDepthExp[3];
    int32_t  SystPsaveTimeWait[3];
    uint16_t SystDateYear[3];
    uint16_t SystDateMont[3];
    uint16_t SystDateDay[3];
    uint16_t SystTimeHour[3];
    uint16_t SystTimeMinu[3];
    uint16_t SystTimeSeco[3];
    uint32_t StatQuesCond[3];
    uint32_t StatQuesPtr[3];
    uint32_t StatQuesNtr[3];
    uint32_t StatQuesEven[3];
    uint32_t StatQuesEnab[3];
    uint32_t StatOperCond[3];
    uint32_t StatOperPtr[3];
    uint32_t StatOperNtr[3];
    uint32_t StatOperEven[3];
    uint32_t StatOperEnab[3];
};

/* Unit slots: index into the unit-text table of the slot's command. */
struct zq5082UnitTable {
    uint16_t FreqCw;
    uint16_t FreqRef;
    uint16_t FreqOffs;
    uint16_t PowLev;
    uint16_t PowAtt;
    uint16_t PowRef;
    uint16_t PowOffs;
    uint16_t UcomPairFreq;
    uint16_t SwpsFreqStar;
    uint16_t SwpsFreqStop;
    uint16_t SwpsPowoffsStar;
    uint16_t SwpsPowoffsStop;
    uint16_t SwpsDwel;
    uint16_t ListFreq;
    uint16_t ListPow;
    uint16_t ListDwell;
    uint16_t SwplAllDwel;
    uint16_t SwplAllPowoffs;
    uint16_t PulmWid;
    uint16_t PulmPer;
    uint16_t PulmDelay;
    uint16_t AmRate;
    uint16_t FmRate;
    uint16_t FmDev;
    uint16_t PmRate;
    uint16_t PmOffs;
};

/* Boolean slots: 0 off, 1 on. */
struct zq5082BoolTable {
    uint16_t FreqRefStat;
    uint16_t PowAlcStat;
    uint16_t PowAttStat;
    uint16_t PowOutpHide;
    uint16_t PowSearStat;
    uint16_t AlcBwAuto;
    uint16_t PowRefStat;
    uint16_t UcomStat;
    uint16_t SwpCtrl;
    uint16_t SwplAllDwelstat;
    uint16_t SwplAllPoffsstat;
    uint16_t PulmStat;
    uint16_t AmStat;
    uint16_t FmStat;
    uint16_t PmStat;
    uint16_t PowAlcSearOther;
    uint16_t SystPsaveOutpCoup;
    uint16_t OutpStat;
    uint16_t OutpModStat;
    uint16_t SweIndStat;
};

/* Enumeration slots: index into the slot's scpiStr... table. */
struct zq5082EnumTable {
    uint16_t AlcBw;
    uint16_t UcomAutoSelpowm;
    uint16_t UcomAutoPchan;
    uint16_t SwpStatFreqMode;
    uint16_t SwpStatPowMode;
    uint16_t SwpMode;
    uint16_t SwpTrg;
    uint16_t SwpDotTrg;
    uint16_t SwpManStat;
    uint16_t SwpDir;
    uint16_t PulmSour;
    uint16_t PulmIntMode;
    uint16_t PulmInv;
    uint16_t AmSour;
    uint16_t AmType;
    uint16_t AmWave;
    uint16_t AmDeepStat;
    uint16_t FmSour;
    uint16_t FmBw;
    uint16_t FmWave;
    uint16_t PmSour;
    uint16_t PmBw;
    uint16_t PmWave;
    uint16_t SystRefsel;
    uint16_t IntRefadjuStat;
    uint16_t SystRstMode;
    uint16_t SystLang;
    uint16_t PowAlcSearOther;
    uint16_t SystPsave;
    uint16_t SystSecKb;
    uint16_t SystSecDisp;
    uint16_t FmIntFreqBwid;
    uint16_t PmIntFreqBwid;
    uint16_t SystUi;
    uint16_t FreqPllBwid;
};

/* Text slots, each NUL-terminated within its width. */
struct zq5082StrTable {
    char ReplyBuf[1601];
    char UcomFile1[260];
    char UcomFile2[260];
    char SwplFile1[260];
    char SwplFile2[260];
    char SystLanDns[50];
    char SystLanIp[50];
    char SystLanMask[50];
    char SystLanGate[50];
    char Idn[50];
    char SystErr[1024];
    char SystVers[1024];
};
/* END store */

ZQ_API extern struct zq5082NumberTable zq5082Number;
ZQ_API extern struct zq5082UnitTable   zq5082Unit;
ZQ_API extern struct zq5082BoolTable   zq5082Bool;
ZQ_API extern struct zq5082EnumTable   zq5082Enum;
ZQ_API extern struct zq5082StrTable    zq5082Str;

/* Fills every slot with its default and limits. Mode 0: only the first time; 1: always. */
ZQ_API long ZQ_STDCALL InitialDrvVar(unsigned short tmpInitMode);

/* ------------------------------------------------------------------------ */
/* Error stack                                                              */
/* ------------------------------------------------------------------------ */

#define ZQ5082_ERROR_STACK_SIZE 20

struct errStruct {
    int32_t  stackSize;
    int32_t  topIndex;
    uint16_t errorOccurStat;
    uint16_t errorInitStat;
    uint16_t errorType[ZQ5082_ERROR_STACK_SIZE];
    int32_t  errorCode[ZQ5082_ERROR_STACK_SIZE];
    char     fileName[ZQ5082_ERROR_STACK_SIZE][256];
    int32_t  lineNumber[ZQ5082_ERROR_STACK_SIZE];
    int32_t  errorCount;
};

ZQ_API extern struct errStruct ErrorStatck;

ZQ_API long InitialErrorStack(struct errStruct *tmpErrorStruct, unsigned short tmpInitMode);
/* The tmpFileName outputs of PopErrorStack, GetLastErrorStack and
 * GetAppointErrorStack receive up to 255 characters and a NUL: 256 bytes. */
ZQ_API long PushErrorStack(struct errStruct *tmpErrorStruct, long tmpErrorCode,
                           unsigned short tmpErrorType, char *tmpFileName, int tmpLineNumber);
ZQ_API long PopErrorStack(struct errStruct *tmpErrorStruct, long *tmpErrorCode,
                          unsigned short *tmpErrorType, char *tmpFileName, int *tmpLineNumber);
ZQ_API long ClearErrorStack(struct errStruct *tmpErrorStruct);
ZQ_API long GetErrorOccurStat(struct errStruct *tmpErrorStruct, unsigned short *tmpErrorOccurStat);
ZQ_API long GetErrorInitStat(struct errStruct *tmpErrorStruct, unsigned short *tmpErrorInitStat);
ZQ_API long GetErrorCount(struct errStruct *tmpErrorStruct, long *tmpErrorCount);
ZQ_API long GetLastErrorStack(struct errStruct *tmpErrorStruct, long *tmpErrorCode,
                              unsigned short *tmpErrorType, char *tmpFileName, int *tmpLineNumber);
ZQ_API long GetAppointErrorStack(struct errStruct *tmpErrorStruct, long tmpGetCount, long *tmpErrorCode,
                                 unsigned short *tmpErrorType, char *tmpFileName, int *tmpLineNumber);
ZQ_API void SmartPushErrorStackStack(struct errStruct *tmpErrorStruct, long tmpErrorCode,
                                     char *tmpFileName, int tmpLineNumber);

/* ------------------------------------------------------------------------ */
/* Error texts: each writes a NUL-terminated text of at most 255 characters  */
/* into tmpErrorInfo, which must hold 256 bytes.                             */
/* ------------------------------------------------------------------------ */

ZQ_API long GetErrorInfo(unsigned short tmpErrorType, long tmpErrorCode, char *tmpErrorInfo);
ZQ_API long SmartGetErrorInfo(long tmpErrorCode, char *tmpErrorInfo);
ZQ_API long GetUserApiErrorInfo(long tmpErrorCode, char *tmpErrorInfo);
ZQ_API long GetUserBoardErrorInfo(long tmpErrorCode, char *tmpErrorInfo);
ZQ_API long GetUirErrorInfo(long tmpErrorCode, char *tmpErrorInfo);
ZQ_API long GetFmtIoErrorInfo(long tmpErrorCode, char *tmpErrorInfo);
ZQ_API long GetDefaultErrorInfo(long tmpErrorCode, char *tmpErrorInfo);
ZQ_API long GetVisaErrorInfo(long tmpErrorCode, char *tmpErrorInfo);

/* ------------------------------------------------------------------------ */
/* Run-time services                                                        */
/* ------------------------------------------------------------------------ */

/*
 * Installs the handler that shows the driver's modal pop-ups (title and message
 * in code page 936). Without one, a pop-up is one line on stderr, converted to
 * UTF-8, unless the environment sets ZQ5082_POPUP=off. Pass NULL to restore the
 * default.
 */
ZQ_API void SetMessagePopupHandler(int (*handler)(const char *title, const char *message));

/*
 * Installs the host program's delay: the driver's pauses (1 s after each list
 * line, 7 s after a reset, the waits of discovery) call it with the seconds
 * asked instead of sleeping, so a host can wait its own way (keeping its user
 * interface alive, or not at all in a test). Pass NULL to restore the default
 * sleep.
 */
ZQ_API void SetDelayHandler(void (*handler)(double seconds));

/*
 * Holds the driver's lock over its shared state (the exported tables and
 * buffers, the instrument table, the error stack), so a program can read
 * them whole while other threads call the driver, then releases it. Calls nest
 * in one thread. While holding it, call no driver function that talks to an
 * instrument: keep to reading the tables and the error-stack functions.
 */
ZQ_API void ZQ5082_LockSharedData(void);
ZQ_API void ZQ5082_UnlockSharedData(void);

/*
 * Why an open or an I/O operation of the built-in VISA layer failed, in words
 * ("connection refused: nothing listens at 10.0.0.5:5025", "host not found:
 * ...", "no portmapper at ...", "device name refused: ...", "no back-end for
 * this bus: ..."), beside the status that says only that it failed. With
 * tmpInstrHandle 0: the last open that failed in the calling thread, as
 * "RESOURCE: cause" (ZQ5082_init and the discovery functions open); otherwise
 * the last failed read or write of that session (or the value
 * ZQ5082_SetSessionTimeout last refused for it). Writes a NUL-terminated text
 * of at most tmpCauseSize - 1 bytes, "" when nothing is known (a vendor VISA
 * library gives no causes). Returns 0, or -10022 for a NULL buffer or a size
 * below 1.
 */
ZQ_API long ZQ_STDCALL ZQ5082_GetFailureCause(unsigned long tmpInstrHandle, char *tmpCause, long tmpCauseSize);

/*
 * Finds the instruments on the LAN, generators or not, with no daemon: for
 * tmpWaitMs milliseconds (0 to 60000; 1000 is usual) it collects the answers
 * to a portmapper GETPORT of the VXI-11 core program broadcast to every IPv4
 * subnet of the host (and 255.255.255.255) and to a multicast DNS query for
 * _lxi._tcp, _vxi-11._tcp, _scpi-raw._tcp and _hislip._tcp (IPv4 and IPv6),
 * then asks each instrument *IDN? (raw socket where announced, else VXI-11;
 * at most 0.5 s, all at once). An instrument that answered both ways is
 * listed once. Nothing is entered in the instrument table.
 *
 * Writes one line per instrument into tmpList, ordered by address, each
 * ending with a line feed, five fields separated by tabs:
 *   resource   the name to open it by (TCPIP0::ADDR::inst0::INSTR for VXI-11,
 *              else TCPIP0::ADDR::PORT::SOCKET, else its HiSLIP name)
 *   identity   its *IDN? reply, "" when it gave none
 *   found by   "broadcast", "mdns" or "broadcast+mdns"
 *   host       the host name mDNS gave ("sim1.local"), or ""
 *   resources  every resource name it offers, separated by spaces
 * Bytes outside printable ASCII in what the instruments sent become '?'.
 * The list is NUL-terminated and never longer than tmpListSize - 1 bytes:
 * only whole lines are written, and when the next one does not fit the list
 * ends there and -10002 is returned. *tmpCount is always the number of
 * instruments found (also when not all lines fit). Returns 0, -10002 as
 * said, -10022 for a NULL pointer or a size below 1, -10003 for a wait
 * outside 0 to 60000, -10000 when memory ran out.
 */
ZQ_API long ZQ_STDCALL ZQ5082_DiscoverLan(long tmpWaitMs, char *tmpList, long tmpListSize, long *tmpCount);

/*
 * Installs the host program's answers to the user-interface look-ups of the
 * developer diagnostics (MenuUnfinishPop, CtrUnfinishPop). A handler writes a
 * NUL-terminated text (code page 936) of at most textSize - 1 bytes into text
 * (textSize is 32) and returns 0 or more, or returns a negative value when it
 * knows no such item. getCtrlAttribute is asked for attribute 501 (the text
 * shown as the control's ID) and 641 (the control's name), getMenuBarAttribute
 * for attribute 1042 (the menu item's text). Without a handler (NULL, the
 * default) every look-up fails, and the pop-up then says so.
 */
ZQ_API void SetUserInterfaceAttributeHandlers(
    int (*getCtrlAttribute)(int panel, int control, int attribute, char *text, int textSize),
    int (*getMenuBarAttribute)(int menuBar, int menuItem, int attribute, char *text, int textSize));

/* ------------------------------------------------------------------------ */
/* Command catalogue, builder and transmission                              */
/* ------------------------------------------------------------------------ */

#define ZQ5082_SCPI_BUFFER_SIZE 1050180

ZQ_API extern char CtrScpi[ZQ5082_SCPI_BUFFER_SIZE];

ZQ_API long ZQ_STDCALL InitialScpiVar(unsigned short tmpInitMode);

/*
 * Sends tmpCommand to the instrument as given (a line feed is added when it
 * does not end with one). A query is a message unit whose header ends in '?'
 * (a '?' inside a quoted string does not count); each message holding one
 * brings a reply. On a bus that carries messages (VXI-11, USBTMC, GPIB), a
 * text of several lines goes out one message at a time, each query's reply
 * read before the next message is sent, since an instrument there discards a
 * reply nobody read when the next message comes; over a raw socket the text
 * goes out whole. For a query, input already waiting is discarded first and
 * every reply line is read back, also when tmpReply is NULL or tmpReplySize 0
 * (then dropped), so none is left for the next query. Into a buffer go the
 * replies without their final line feeds, several joined by line feeds, cut to
 * tmpReplySize - 1 characters and NUL-terminated. Returns 0 or the failing
 * code (-10022 for a null command). Nothing is stored: the parameter store
 * does not follow such commands.
 */
ZQ_API long ZQ_STDCALL ZQ5082_SendScpi(unsigned long tmpInstrHandle, const char *tmpCommand, char *tmpReply,
                                       unsigned long tmpReplySize);

/*
 * Builds command tmpScpiCmdId (0 to 244) of the catalogue from the parameter
 * store and writes it to the session, which must be open (see "Sessions and
 * the instrument table": else VI_ERROR_INV_OBJECT, or 0 for a set command with
 * handle 0 while no instrument is open). The last two arguments are unused; pass 0.
 * -10003 and nothing sent when a text the command carries (a zq5082Str field,
 * whoever wrote it there) is not printable ASCII or holds a ';', or a list
 * point it sends is NaN or infinite.
 */
ZQ_API long ZQ_STDCALL SetScpiCmd(unsigned long tmpInstrHandle, const short tmpScpiCmdId,
                                  const short intPara1, const short intPara2);

/* Enumeration and unit tables: texts in index order, then "" as end marker. */
/* BEGIN scpiStr tables */
ZQ_API extern const char *scpiStrFreqUnit[];
ZQ_API extern const char *scpiStrFreqRefState[];
ZQ_API extern const char *scpiStrFreqMulti[];
ZQ_API extern const char *scpiStrPowLev[];
ZQ_API extern const char *scpiStrPowAlcState[];
ZQ_API extern const char *scpiStrPowAttAuto[];
ZQ_API extern const char *scpiStrPowAtt[];
ZQ_API extern const char *scpiStrOutBlanState[];
ZQ_API extern const char *scpiStrPowAlcSearchState[];
ZQ_API extern const char *scpiStrPowAlcSearch[];
ZQ_API extern const char *scpiStrPowAlcBand[];
ZQ_API extern const char *scpiStrPowAlcBandAuto[];
ZQ_API extern const char *scpiStrPowRefState[];
ZQ_API extern const char *scpiStrCorrState[];
ZQ_API extern const char *scpiStrCorrFlatLoad[];
ZQ_API extern const char *scpiStrCorrFlatStore[];
ZQ_API extern const char *scpiStrCorrFlatPreset[];
ZQ_API extern const char *scpiStrCommPmeterLang[];
ZQ_API extern const char *scpiStrCommPmeterAdd[];
ZQ_API extern const char *scpiStrCommPmeterChan[];
ZQ_API extern const char *scpiStrCorrFlatAuto[];
ZQ_API extern const char *scpiStrFreqMode[];
ZQ_API extern const char *scpiStrPowMode[];
ZQ_API extern const char *scpiStrListType[];
ZQ_API extern const char *scpiStrIniContAll[];
ZQ_API extern const char *scpiStrIniImmAll[];
ZQ_API extern const char *scpiStrTrigSequSource[];
ZQ_API extern const char *scpiStrListTrigSource[];
ZQ_API extern const char *scpiStrListMode[];
ZQ_API extern const char *scpiStrListManual[];
ZQ_API extern const char *scpiStrListDirect[];
ZQ_API extern const char *scpiStrSweepDwell[];
ZQ_API extern const char *scpiStrSweepPoints[];
ZQ_API extern const char *scpiStrListDwell[];
ZQ_API extern const char *scpiStrListUnifDwellState[];
ZQ_API extern const char *scpiStrListUnifPowerState[];
ZQ_API extern const char *scpiStrMemStoreList[];
ZQ_API extern const char *scpiStrMemLoadList[];
ZQ_API extern const char *scpiStrPulmState[];
ZQ_API extern const char *scpiStrPulmSource[];
ZQ_API extern const char *scpiStrPulmIntMode[];
ZQ_API extern const char *scpiStrPulmIntPwidth[];
ZQ_API extern const char *scpiStrPulmIntPeriod[];
ZQ_API extern const char *scpiStrPulmIntDelay[];
ZQ_API extern const char *scpiStrPulmPolarity[];
ZQ_API extern const char *scpiStrAmState[];
ZQ_API extern const char *scpiStrAmSource[];
ZQ_API extern const char *scpiStrAmDepth[];
ZQ_API extern const char *scpiStrAmType[];
ZQ_API extern const char *scpiStrAmIntFuncShape[];
ZQ_API extern const char *scpiStrAmMode[];
ZQ_API extern const char *scpiStrFmState[];
ZQ_API extern const char *scpiStrFmSource[];
ZQ_API extern const char *scpiStrFmBand[];
ZQ_API extern const char *scpiStrFmIntFuncShape[];
ZQ_API extern const char *scpiStrPmState[];
ZQ_API extern const char *scpiStrPmSource[];
ZQ_API extern const char *scpiStrPmDev[];
ZQ_API extern const char *scpiStrPmBand[];
ZQ_API extern const char *scpiStrPmIntFuncShape[];
ZQ_API extern const char *scpiStrRoscSource[];
ZQ_API extern const char *scpiStrRoscIntAdjustSource[];
ZQ_API extern const char *scpiStrRoscIntAdjust[];
ZQ_API extern const char *scpiStrRoscIntAdjustSave[];
ZQ_API extern const char *scpiStrSysCommGpibAddr[];
ZQ_API extern const char *scpiStrSysCommLanHostname[];
ZQ_API extern const char *scpiStrSysCommLanIp[];
ZQ_API extern const char *scpiStrSysCommLanSubnet[];
ZQ_API extern const char *scpiStrSysCommLanGateway[];
ZQ_API extern const char *scpiStrTstTestState[];
ZQ_API extern const char *scpiStrSysPresetType[];
ZQ_API extern const char *scpiStrSysPresetUserSave[];
ZQ_API extern const char *scpiStrSysPanelLang[];
ZQ_API extern const char *scpiStrPowAlcSearOther[];
ZQ_API extern const char *scpiStrSystPsave[];
ZQ_API extern const char *scpiStrSystPsaveOutpCoup[];
ZQ_API extern const char *scpiStrSystSecuKb[];
ZQ_API extern const char *scpiStrSystSecuDisp[];
ZQ_API extern const char *scpiStrOutpStat[];
ZQ_API extern const char *scpiStrOutpModStat[];
ZQ_API extern const char *scpiStrFmIntFreqBwid[];
ZQ_API extern const char *scpiStrPmIntFreqBwid[];
ZQ_API extern const char *scpiStrSystUi[];
ZQ_API extern const char *scpiStrFreqPllBwid[];
ZQ_API extern const char *scpiStrSweInd[];
/* END scpiStr tables */

/* ------------------------------------------------------------------------ */
/* Sessions and the instrument table                                        */
/* ------------------------------------------------------------------------ */

ZQ_API extern uint32_t viData;     /* VISA default resource manager session */
ZQ_API extern int32_t  m_workAttr; /* 3 blocks every guarded function with -10017 */

/* BEGIN sessions */
/*
 * A session is addressed by its handle. A command function writes to the
 * session it is given whenever that session is open, whichever entry of the
 * instrument table is current: opened by ZQ5082_init, a search or a re-open by
 * index (ZQ5082_SetVxiInstrOpen), and not closed. A re-open gives its entry a
 * new session and leaves the old one open and usable; ZQ5082_close closes it.
 * A handle that names no open session (closed, never opened, or 0 while an
 * instrument is open) fails with VI_ERROR_INV_OBJECT, a set function's value
 * stored first. The forwarders (...DrvBasic) take the current entry's session,
 * so one called while that entry is empty and another instrument is open fails
 * the same way.
 * With no instrument open at all, a set function called with handle 0 (or its
 * forwarder) stores its value and returns 0: the store can be edited without an
 * instrument and saved as an init file. Actions and queries then fail with
 * VI_ERROR_INV_OBJECT, nothing having been sent.
 * A search that writes over an entry closes the session the entry held; the
 * table's count stays the number of entries in use. InitialOtherVar(1) forgets
 * the table and its sessions: they are not closed, but no command goes to them.
 */

/*
 * Opens the instrument named by a VISA resource name (for example
 * "TCPIP0::192.168.1.100::5025::SOCKET") and returns its session as the
 * instrument handle. tmpIdQueryStat and tmpResetIntrStat are 0 or 1; with
 * tmpResetIntrStat 1 the parameter store returns to its defaults (nothing is sent).
 */
ZQ_API long ZQ_CDECL ZQ5082_init(char *tmpRsrcName, unsigned short tmpIdQueryStat,
                                 unsigned short tmpResetIntrStat, unsigned long *tmpInstrHandle);
ZQ_API long ZQ_STDCALL ZQ5082_close(unsigned long tmpInstrHandle);
ZQ_API long ZQ_STDCALL ZQ5082_close2(unsigned short SetVxiInstrSelect);
/* Sends "*RST;", waits 7 s, then resets the error stack, the store and the command buffer. */
ZQ_API long ZQ_STDCALL ZQ5082_reset(unsigned long tmpInstrHandle);
ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrOpen(unsigned long tmpInstrHandle, unsigned short SetVxiInstrSelect);
ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrSelect(unsigned long tmpInstrHandle, unsigned short SetVxiInstrSelect);
ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrClose(unsigned short SetVxiInstrSelect);
ZQ_API long SetVxiInstrOpenDrvBasic(unsigned short SetVxiInstrSelect);
ZQ_API long SetVxiInstrSelectDrvBasic(unsigned short SetVxiInstrSelect);
/* Closes table entry 0. */
ZQ_API long CloseVxiInstrDrvBasic(void);
ZQ_API long ZQ_STDCALL InitialOtherVar(unsigned short tmpInitMode);

/*
 * A session's reply time-out: how long a read on it waits in total (a query's
 * whole reply) before it fails with VI_ERROR_TMO. A session opened by
 * ZQ5082_init or a re-open starts with ZQ5082_TIMEOUT's value (30000 ms
 * without it). ZQ5082_SetSessionTimeout gives one open session a time-out of
 * its own, tmpTimeoutMs from 1 to 3600000 ms, and sets it in VISA at once;
 * other sessions keep theirs. The session keeps it until it is closed: a
 * command of over 2000 characters, written with a time-out scaled to its
 * length, gives the session back its own time-out afterwards, and a reset
 * leaves it as it was. Returns 0; -10003 for a time-out outside 1 to 3600000
 * (ZQ5082_GetFailureCause on the session says which, and the session keeps
 * the one it had); VI_ERROR_INV_OBJECT for a handle that names no open
 * session; -10000 without memory; or the status of VISA's set.
 * ZQ5082_QurSessionTimeout writes the session's time-out as VISA holds it to
 * *tmpTimeoutMs; it returns 0, -10022 for a NULL pointer, VI_ERROR_INV_OBJECT
 * as above, or the status of VISA's read. Both wait for a call on the same
 * session to end.
 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSessionTimeout(unsigned long tmpInstrHandle, long tmpTimeoutMs);
ZQ_API long ZQ_STDCALL ZQ5082_QurSessionTimeout(unsigned long tmpInstrHandle, long *tmpTimeoutMs);
/* END sessions */

/* ------------------------------------------------------------------------ */
/* Discovery                                                                */
/* ------------------------------------------------------------------------ */

/*
 * Each search enters the generators it finds in the instrument table and leaves
 * entry 0 re-opened and current, so the forwarders (...DrvBasic) act on it at
 * once. SearchSignalGen walks every VXI resource and SearchSignalGenUsb every
 * USB resource (entries 0 to 12; further matches replace entry 12);
 * SearchSignalGenGpib probes "GPIBn::addr::INSTR" and SearchSignalGenTcp
 * "TCPIP0::host::port::SOCKET" by their identity reply. Results: 0, -1 when
 * the probed instrument is another one, -10004 when a walk entered nothing,
 * -10022 for a host text that is NULL or too long, -10000 without memory, or
 * the failing VISA status. Failures also show a pop-up.
 */
ZQ_API long ZQ_STDCALL SearchSignalGen(void);
ZQ_API long ZQ_STDCALL SearchSignalGenUsb(void);
ZQ_API long ZQ_STDCALL SearchSignalGenGpib(int tmpGpibId, int tmpGpibAddr);
ZQ_API long ZQ_STDCALL SearchSignalGenTcp(char *tmpIp, int tmpChannel);

/* ------------------------------------------------------------------------ */
/* Developer diagnostics: modal pop-ups (code page 936) naming the caller's  */
/* source file and line. Texts that do not fit their buffers are cut.        */
/* ------------------------------------------------------------------------ */

/* Shows the failed assertion str twice, then asks the user-interface event loop to return 0. */
ZQ_API void RunAssert368(const char *str, const char *fileName, const int lineNumber);
/* Reports an unfinished menu item, named by its text when it can be looked up. */
ZQ_API void MenuUnfinishPop(const int menuBar, const int menuItem, const char *fileName, const int lineNumber);
/* Reports an unfinished control, named by its ID and name texts when they can be looked up. */
ZQ_API void CtrUnfinishPop(const int panel, const int control, const char *fileName, const int lineNumber);

/* ------------------------------------------------------------------------ */
/* Command families. Every API function takes the instrument handle first;   */
/* every forwarder (...DrvBasic) acts on the current instrument. Set          */
/* functions clamp numbers to their slot's limits and refuse boolean or       */
/* enumeration values outside their table with -10003; queries return the     */
/* value read and keep it in the parameter store. A number, switch or keyword */
/* reply that does not read (no number at its start, no keyword of the table) */
/* gives -10004, the caller's variable and the store unchanged; carriage      */
/* returns and blanks ending a reply are no part of a number or a keyword.    */
/* Generated from the family rows (drv/family_*.def) by `make prototypes`.    */
/* ------------------------------------------------------------------------ */

/*
 * Caller buffers: what each function writes to or reads from memory the
 * caller passes (the driver never writes past these sizes).
 *   ZQ5082_QurIdn, ZQ5082_QurEsr (and their forwarders): the whole reply
 *     line, up to 1600 characters and a NUL: 1601 bytes.
 *   ZQ5082_QurSystErr: up to 255 characters and a NUL: 256 bytes.
 *   ZQ5082_QurSystLanDns, ZQ5082_QurSystLanIp, ZQ5082_QurSystLanMask,
 *   ZQ5082_QurSystLanGate, ZQ5082_QurSystVers: the reply's first word, up to
 *     255 characters and a NUL: 256 bytes.
 *   ZQ5082_QurSwplListFreq, ZQ5082_QurSwplListPow, ZQ5082_QurSwplListDwell:
 *     up to 1601 doubles (ZQ5082_LIST_POINTS), however few the list holds.
 *   ZQ5082_SetListSwepPara: reads tmpListPointNum doubles from each array, the
 *     count first clamped to the point-count limits (at most 1601).
 *   ZQ5082_SetSystLan... texts: NUL-terminated; read no further than their
 *     field (50 bytes) could hold. An address or host name is sent whole or
 *     not at all: -10003 for a ';', a control character or any byte outside
 *     printable ASCII (0x20 to 0x7E), each of which could end the command
 *     early and send the rest as commands; -10001 for 50 characters or more.
 *     Nothing is stored or sent then.
 *   A text query may be handed its own store field (ZQ5082_QurSystLanIp
 *     with zq5082Str.SystLanIp): the text then ends with that field.
 * Every other pointer parameter of this block points to one value.
 */

/* BEGIN command families */
/* frequency and reference oscillator */
/* Set-real: CW output frequency; 9000 to 6000000000 Hz, default 1000000000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetFreqCw(unsigned long tmpInstrHandle, double tmpFreqCw);
ZQ_API long SetFreqCwDrvBasic(double tmpFreqCw);
/* Query-real: CW output frequency; 9000 to 6000000000 Hz, default 1000000000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurFreqCw(unsigned long tmpInstrHandle, double *tmpFreqCw);
ZQ_API long QurFreqCwDrvBasic(double *tmpFreqCw);
/* Set-real: reference frequency the displayed frequency is relative to; -1e+15 to 1e+15 Hz, default 0 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetFreqRef(unsigned long tmpInstrHandle, double tmpFreqRef);
ZQ_API long SetFreqRefDrvBasic(double tmpFreqRef);
/* Query-real: reference frequency the displayed frequency is relative to; -1e+15 to 1e+15 Hz, default 0 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurFreqRef(unsigned long tmpInstrHandle, double *tmpFreqRef);
ZQ_API long QurFreqRefDrvBasic(double *tmpFreqRef);
/* Set-bool: reference frequency on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetFreqRefStat(unsigned long tmpInstrHandle, unsigned short tmpFreqRefStat);
ZQ_API long SetFreqRefStatDrvBasic(unsigned short tmpFreqRefStat);
/* Query-bool: reference frequency on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurFreqRefStat(unsigned long tmpInstrHandle, unsigned short *tmpFreqRefStat);
ZQ_API long QurFreqRefStatDrvBasic(unsigned short *tmpFreqRefStat);
/* Set-real: frequency multiplier (no unit); -1000 to 1000, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_SetFreqMult(unsigned long tmpInstrHandle, double tmpFreqMult);
ZQ_API long SetFreqMultDrvBasic(double tmpFreqMult);
/* Query-real: frequency multiplier (no unit); -1000 to 1000, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_QurFreqMult(unsigned long tmpInstrHandle, double *tmpFreqMult);
ZQ_API long QurFreqMultDrvBasic(double *tmpFreqMult);
/* Set-real: frequency offset; -600000000000 to 600000000000 Hz, default 0 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetFreqOffs(unsigned long tmpInstrHandle, double tmpFreqOffs);
ZQ_API long SetFreqOffsDrvBasic(double tmpFreqOffs);
/* Query-real: frequency offset; -600000000000 to 600000000000 Hz, default 0 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurFreqOffs(unsigned long tmpInstrHandle, double *tmpFreqOffs);
ZQ_API long QurFreqOffsDrvBasic(double *tmpFreqOffs);
/* Set-enum: loop bandwidth of the synthesiser; 0 WID, 1 NARR */
ZQ_API long ZQ_STDCALL ZQ5082_SetFreqPllBwid(unsigned long tmpInstrHandle, unsigned short tmpFreqPllBwid);
ZQ_API long SetFreqPllBwidDrvBasic(unsigned short tmpFreqPllBwid);
/* Query-enum: loop bandwidth of the synthesiser; 0 WID, 1 NARR */
ZQ_API long ZQ_STDCALL ZQ5082_QurFreqPllBwid(unsigned long tmpInstrHandle, unsigned short *tmpFreqPllBwid);
ZQ_API long QurFreqPllBwidDrvBasic(unsigned short *tmpFreqPllBwid);
/* Set-enum: reference oscillator source; 0 INT, 1 EXT, 2 AUTO */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystRefsel(unsigned long tmpInstrHandle, unsigned short tmpSystRefsel);
ZQ_API long SetSystRefselDrvBasic(unsigned short tmpSystRefsel);
/* Query-enum: reference oscillator source; 0 INT, 1 EXT, 2 AUTO */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystRefsel(unsigned long tmpInstrHandle, unsigned short *tmpSystRefsel);
ZQ_API long QurSystRefselDrvBasic(unsigned short *tmpSystRefsel);
/* Set-enum: source of the internal reference adjustment value; 0 SYST, 1 USER */
ZQ_API long ZQ_STDCALL ZQ5082_SetIntRefadjuStat(unsigned long tmpInstrHandle, unsigned short tmpIntRefadjuStat);
ZQ_API long SetIntRefadjuStatDrvBasic(unsigned short tmpIntRefadjuStat);
/* Query-enum: source of the internal reference adjustment value; 0 SYST, 1 USER */
ZQ_API long ZQ_STDCALL ZQ5082_QurIntRefadjuStat(unsigned long tmpInstrHandle, unsigned short *tmpIntRefadjuStat);
ZQ_API long QurIntRefadjuStatDrvBasic(unsigned short *tmpIntRefadjuStat);
/* Set-integer: user adjustment value of the internal reference oscillator; 0 to 4095, default 2048 */
ZQ_API long ZQ_STDCALL ZQ5082_SetIntRefadjuUser(unsigned long tmpInstrHandle, long tmpIntRefadjuUser);
ZQ_API long SetIntRefadjuUserDrvBasic(long tmpIntRefadjuUser);
/* Query-integer: user adjustment value of the internal reference oscillator; 0 to 4095, default 2048 */
ZQ_API long ZQ_STDCALL ZQ5082_QurIntRefadjuUser(unsigned long tmpInstrHandle, long *tmpIntRefadjuUser);
ZQ_API long QurIntRefadjuUserDrvBasic(long *tmpIntRefadjuUser);
/* Exec: saves the user adjustment value of the internal reference oscillator */
ZQ_API long ZQ_STDCALL ZQ5082_ExecIntRefadjuSaveu(unsigned long tmpInstrHandle);
ZQ_API long ExecIntRefadjuSaveuDrvBasic(void);

/* power level, ALC, attenuator and output */
/* Set-real: output power level; -127 to 25 dBm, default -127 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowLev(unsigned long tmpInstrHandle, double tmpPowLev);
ZQ_API long SetPowLevDrvBasic(double tmpPowLev);
/* Query-real: output power level; -127 to 25 dBm, default -127 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowLev(unsigned long tmpInstrHandle, double *tmpPowLev);
ZQ_API long QurPowLevDrvBasic(double *tmpPowLev);
/* Set-bool: ALC loop on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowAlcStat(unsigned long tmpInstrHandle, unsigned short tmpPowAlcStat);
ZQ_API long SetPowAlcStatDrvBasic(unsigned short tmpPowAlcStat);
/* Query-bool: ALC loop on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowAlcStat(unsigned long tmpInstrHandle, unsigned short *tmpPowAlcStat);
ZQ_API long QurPowAlcStatDrvBasic(unsigned short *tmpPowAlcStat);
/* Set-bool: automatic attenuator selection on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowAttStat(unsigned long tmpInstrHandle, unsigned short tmpPowAttStat);
ZQ_API long SetPowAttStatDrvBasic(unsigned short tmpPowAttStat);
/* Query-bool: automatic attenuator selection on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowAttStat(unsigned long tmpInstrHandle, unsigned short *tmpPowAttStat);
ZQ_API long QurPowAttStatDrvBasic(unsigned short *tmpPowAttStat);
/* Set-integer: attenuator setting; 0 to 115 dB, default 0 dB */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowAtt(unsigned long tmpInstrHandle, long tmpPowAtt);
ZQ_API long SetPowAttDrvBasic(long tmpPowAtt);
/* Query-integer: attenuator setting; 0 to 115 dB, default 0 dB */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowAtt(unsigned long tmpInstrHandle, long *tmpPowAtt);
ZQ_API long QurPowAttDrvBasic(long *tmpPowAtt);
/* Set-bool: output blanking on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowOutpHide(unsigned long tmpInstrHandle, unsigned short tmpPowOutpHide);
ZQ_API long SetPowOutpHideDrvBasic(unsigned short tmpPowOutpHide);
/* Query-bool: output blanking on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowOutpHide(unsigned long tmpInstrHandle, unsigned short *tmpPowOutpHide);
ZQ_API long QurPowOutpHideDrvBasic(unsigned short *tmpPowOutpHide);
/* Set-bool: power search on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowSearStat(unsigned long tmpInstrHandle, unsigned short tmpPowSearStat);
ZQ_API long SetPowSearStatDrvBasic(unsigned short tmpPowSearStat);
/* Query-bool: power search on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowSearStat(unsigned long tmpInstrHandle, unsigned short *tmpPowSearStat);
ZQ_API long QurPowSearStatDrvBasic(unsigned short *tmpPowSearStat);
/* Exec: runs one power search now */
ZQ_API long ZQ_STDCALL ZQ5082_ExecPowSear(unsigned long tmpInstrHandle);
ZQ_API long ExecPowSearDrvBasic(void);
/* Set-enum: ALC bandwidth; 0 100Hz, 1 1kHz, 2 10kHz, 3 100kHz */
ZQ_API long ZQ_STDCALL ZQ5082_SetAlcBw(unsigned long tmpInstrHandle, unsigned short tmpAlcBw);
ZQ_API long SetAlcBwDrvBasic(unsigned short tmpAlcBw);
/* Query-enum: ALC bandwidth; 0 100Hz, 1 1kHz, 2 10kHz, 3 100kHz */
ZQ_API long ZQ_STDCALL ZQ5082_QurAlcBw(unsigned long tmpInstrHandle, unsigned short *tmpAlcBw);
ZQ_API long QurAlcBwDrvBasic(unsigned short *tmpAlcBw);
/* Set-bool: automatic ALC bandwidth on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetAlcBwAuto(unsigned long tmpInstrHandle, unsigned short tmpAlcBwAuto);
ZQ_API long SetAlcBwAutoDrvBasic(unsigned short tmpAlcBwAuto);
/* Query-bool: automatic ALC bandwidth on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurAlcBwAuto(unsigned long tmpInstrHandle, unsigned short *tmpAlcBwAuto);
ZQ_API long QurAlcBwAutoDrvBasic(unsigned short *tmpAlcBwAuto);
/* Set-real: power reference; -600 to 600 dB, default 0 dB */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowRef(unsigned long tmpInstrHandle, double tmpPowRef);
ZQ_API long SetPowRefDrvBasic(double tmpPowRef);
/* Query-real: power reference; -600 to 600 dB, default 0 dB */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowRef(unsigned long tmpInstrHandle, double *tmpPowRef);
ZQ_API long QurPowRefDrvBasic(double *tmpPowRef);
/* Set-bool: power reference on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowRefStat(unsigned long tmpInstrHandle, unsigned short tmpPowRefStat);
ZQ_API long SetPowRefStatDrvBasic(unsigned short tmpPowRefStat);
/* Query-bool: power reference on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowRefStat(unsigned long tmpInstrHandle, unsigned short *tmpPowRefStat);
ZQ_API long QurPowRefStatDrvBasic(unsigned short *tmpPowRefStat);
/* Set-real: power offset; -600 to 600 dB, default 0 dB */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowOffs(unsigned long tmpInstrHandle, double tmpPowOffs);
ZQ_API long SetPowOffsDrvBasic(double tmpPowOffs);
/* Query-real: power offset; -600 to 600 dB, default 0 dB */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowOffs(unsigned long tmpInstrHandle, double *tmpPowOffs);
ZQ_API long QurPowOffsDrvBasic(double *tmpPowOffs);
/* Set-enum: power search mode (OFF, ON or ONCE); 0 OFF, 1 ON, 2 ONCE */
ZQ_API long ZQ_STDCALL ZQ5082_SetPowAlcSearOther(unsigned long tmpInstrHandle, unsigned short tmpPowAlcSearOther);
ZQ_API long SetPowAlcSearOtherDrvBasic(unsigned short tmpPowAlcSearOther);
/* Query-number: power search mode (OFF, ON or ONCE); 0 OFF, 1 ON, 2 ONCE */
ZQ_API long ZQ_STDCALL ZQ5082_QurPowAlcSearOther(unsigned long tmpInstrHandle, unsigned short *tmpPowAlcSearOther);
ZQ_API long QurPowAlcSearOtherDrvBasic(unsigned short *tmpPowAlcSearOther);
/* Set-bool: RF output on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetOutpStat(unsigned long tmpInstrHandle, unsigned short tmpOutpStat);
ZQ_API long SetOutpStatDrvBasic(unsigned short tmpOutpStat);
/* Query-bool: RF output on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurOutpStat(unsigned long tmpInstrHandle, unsigned short *tmpOutpStat);
ZQ_API long QurOutpStatDrvBasic(unsigned short *tmpOutpStat);
/* Set-bool: modulation of the output on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetOutpModStat(unsigned long tmpInstrHandle, unsigned short tmpOutpModStat);
ZQ_API long SetOutpModStatDrvBasic(unsigned short tmpOutpModStat);
/* Query-bool: modulation of the output on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurOutpModStat(unsigned long tmpInstrHandle, unsigned short *tmpOutpModStat);
ZQ_API long QurOutpModStatDrvBasic(unsigned short *tmpOutpModStat);

/* step sweep and triggering */
/* Set-enum: frequency mode (fixed or swept); 0 FIX, 1 CW, 2 LIST */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpStatFreqMode(unsigned long tmpInstrHandle, unsigned short tmpSwpStatFreqMode);
ZQ_API long SetSwpStatFreqModeDrvBasic(unsigned short tmpSwpStatFreqMode);
/* Query-enum: frequency mode (fixed or swept); 0 FIX, 1 CW, 2 LIST */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpStatFreqMode(unsigned long tmpInstrHandle, unsigned short *tmpSwpStatFreqMode);
ZQ_API long QurSwpStatFreqModeDrvBasic(unsigned short *tmpSwpStatFreqMode);
/* Set-enum: power mode (fixed or swept); 0 FIX, 1 LIST */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpStatPowMode(unsigned long tmpInstrHandle, unsigned short tmpSwpStatPowMode);
ZQ_API long SetSwpStatPowModeDrvBasic(unsigned short tmpSwpStatPowMode);
/* Query-enum: power mode (fixed or swept); 0 FIX, 1 LIST */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpStatPowMode(unsigned long tmpInstrHandle, unsigned short *tmpSwpStatPowMode);
ZQ_API long QurSwpStatPowModeDrvBasic(unsigned short *tmpSwpStatPowMode);
/* Set-enum: sweep type (step or list); 0 STEP, 1 LIST */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpMode(unsigned long tmpInstrHandle, unsigned short tmpSwpMode);
ZQ_API long SetSwpModeDrvBasic(unsigned short tmpSwpMode);
/* Query-enum: sweep type (step or list); 0 STEP, 1 LIST */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpMode(unsigned long tmpInstrHandle, unsigned short *tmpSwpMode);
ZQ_API long QurSwpModeDrvBasic(unsigned short *tmpSwpMode);
/* Set-bool: continuous sweeping on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpCtrl(unsigned long tmpInstrHandle, unsigned short tmpSwpCtrl);
ZQ_API long SetSwpCtrlDrvBasic(unsigned short tmpSwpCtrl);
/* Query-bool: continuous sweeping on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpCtrl(unsigned long tmpInstrHandle, unsigned short *tmpSwpCtrl);
ZQ_API long QurSwpCtrlDrvBasic(unsigned short *tmpSwpCtrl);
/* Exec: runs one sweep now */
ZQ_API long ZQ_STDCALL ZQ5082_ExecSwpSing(unsigned long tmpInstrHandle);
ZQ_API long ExecSwpSingDrvBasic(void);
/* Set-enum: sweep trigger source; 0 IMM, 1 BUS, 2 KEY, 3 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpTrg(unsigned long tmpInstrHandle, unsigned short tmpSwpTrg);
ZQ_API long SetSwpTrgDrvBasic(unsigned short tmpSwpTrg);
/* Query-enum: sweep trigger source; 0 IMM, 1 BUS, 2 KEY, 3 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpTrg(unsigned long tmpInstrHandle, unsigned short *tmpSwpTrg);
ZQ_API long QurSwpTrgDrvBasic(unsigned short *tmpSwpTrg);
/* Set-enum: point trigger source; 0 IMM, 1 BUS, 2 KEY, 3 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpDotTrg(unsigned long tmpInstrHandle, unsigned short tmpSwpDotTrg);
ZQ_API long SetSwpDotTrgDrvBasic(unsigned short tmpSwpDotTrg);
/* Query-enum: point trigger source; 0 IMM, 1 BUS, 2 KEY, 3 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpDotTrg(unsigned long tmpInstrHandle, unsigned short *tmpSwpDotTrg);
ZQ_API long QurSwpDotTrgDrvBasic(unsigned short *tmpSwpDotTrg);
/* Set-enum: automatic or manual stepping; 0 AUTO, 1 MAN */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpManStat(unsigned long tmpInstrHandle, unsigned short tmpSwpManStat);
ZQ_API long SetSwpManStatDrvBasic(unsigned short tmpSwpManStat);
/* Query-enum: automatic or manual stepping; 0 AUTO, 1 MAN */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpManStat(unsigned long tmpInstrHandle, unsigned short *tmpSwpManStat);
ZQ_API long QurSwpManStatDrvBasic(unsigned short *tmpSwpManStat);
/* Set-integer: manual sweep point number; 1 to 65535, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpManDot(unsigned long tmpInstrHandle, long tmpSwpManDot);
ZQ_API long SetSwpManDotDrvBasic(long tmpSwpManDot);
/* Query-integer: manual sweep point number; 1 to 65535, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpManDot(unsigned long tmpInstrHandle, long *tmpSwpManDot);
ZQ_API long QurSwpManDotDrvBasic(long *tmpSwpManDot);
/* Set-enum: sweep direction; 0 UP, 1 DOWN */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpDir(unsigned long tmpInstrHandle, unsigned short tmpSwpDir);
ZQ_API long SetSwpDirDrvBasic(unsigned short tmpSwpDir);
/* Query-enum: sweep direction; 0 UP, 1 DOWN */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpDir(unsigned long tmpInstrHandle, unsigned short *tmpSwpDir);
ZQ_API long QurSwpDirDrvBasic(unsigned short *tmpSwpDir);
/* Set-real: step sweep start frequency; 9000 to 6000000000 Hz, default 9000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpsFreqStar(unsigned long tmpInstrHandle, double tmpSwpsFreqStar);
ZQ_API long SetSwpsFreqStarDrvBasic(double tmpSwpsFreqStar);
/* Query-real: step sweep start frequency; 9000 to 6000000000 Hz, default 9000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpsFreqStar(unsigned long tmpInstrHandle, double *tmpSwpsFreqStar);
ZQ_API long QurSwpsFreqStarDrvBasic(double *tmpSwpsFreqStar);
/* Set-real: step sweep stop frequency; 9000 to 6000000000 Hz, default 6000000000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpsFreqStop(unsigned long tmpInstrHandle, double tmpSwpsFreqStop);
ZQ_API long SetSwpsFreqStopDrvBasic(double tmpSwpsFreqStop);
/* Query-real: step sweep stop frequency; 9000 to 6000000000 Hz, default 6000000000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpsFreqStop(unsigned long tmpInstrHandle, double *tmpSwpsFreqStop);
ZQ_API long QurSwpsFreqStopDrvBasic(double *tmpSwpsFreqStop);
/* Set-real: step sweep start power; -600 to 600 dBm, default 0 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpsPowoffsStar(unsigned long tmpInstrHandle, double tmpSwpsPowoffsStar);
ZQ_API long SetSwpsPowoffsStarDrvBasic(double tmpSwpsPowoffsStar);
/* Query-real: step sweep start power; -600 to 600 dBm, default 0 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpsPowoffsStar(unsigned long tmpInstrHandle, double *tmpSwpsPowoffsStar);
ZQ_API long QurSwpsPowoffsStarDrvBasic(double *tmpSwpsPowoffsStar);
/* Set-real: step sweep stop power; -600 to 600 dBm, default 0 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpsPowoffsStop(unsigned long tmpInstrHandle, double tmpSwpsPowoffsStop);
ZQ_API long SetSwpsPowoffsStopDrvBasic(double tmpSwpsPowoffsStop);
/* Query-real: step sweep stop power; -600 to 600 dBm, default 0 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpsPowoffsStop(unsigned long tmpInstrHandle, double *tmpSwpsPowoffsStop);
ZQ_API long QurSwpsPowoffsStopDrvBasic(double *tmpSwpsPowoffsStop);
/* Set-real: step sweep dwell time per point; 1000 to 60000000000 ns, default 1000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpsDwel(unsigned long tmpInstrHandle, double tmpSwpsDwel);
ZQ_API long SetSwpsDwelDrvBasic(double tmpSwpsDwel);
/* Query-real: step sweep dwell time per point; 1000 to 60000000000 ns, default 1000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpsDwel(unsigned long tmpInstrHandle, double *tmpSwpsDwel);
ZQ_API long QurSwpsDwelDrvBasic(double *tmpSwpsDwel);
/* Set-integer: step sweep number of points; 2 to 1601, default 2 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwpsDots(unsigned long tmpInstrHandle, long tmpSwpsDots);
ZQ_API long SetSwpsDotsDrvBasic(long tmpSwpsDots);
/* Query-integer: step sweep number of points; 2 to 1601, default 2 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwpsDots(unsigned long tmpInstrHandle, long *tmpSwpsDots);
ZQ_API long QurSwpsDotsDrvBasic(long *tmpSwpsDots);
/* Set-bool: sweep indicator on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetSweIndStat(unsigned long tmpInstrHandle, unsigned short tmpSweIndStat);
ZQ_API long SetSweIndStatDrvBasic(unsigned short tmpSweIndStat);
/* Query-bool: sweep indicator on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurSweIndStat(unsigned long tmpInstrHandle, unsigned short *tmpSweIndStat);
ZQ_API long QurSweIndStatDrvBasic(unsigned short *tmpSweIndStat);

/* list sweep */
/* Set-count: number of points sent from each list; 2 to 1601, default 2 */
ZQ_API long ZQ_STDCALL ZQ5082_SetListSwepPointNum(unsigned short tmpListSwepPointNum);
/* Set-lists: sends the list sweep: its point count, frequencies, powers and dwell times; 2 to 1601, default 2 */
ZQ_API long ZQ_STDCALL ZQ5082_SetListSwepPara(unsigned long tmpInstrHandle, double *tmpListFreq, double *tmpListPow, double *tmpListDwell, long tmpListPointNum);
ZQ_API long SetListSwepParaDrvBasic(double *tmpListFreq, double *tmpListPow, double *tmpListDwell, long tmpListPointNum);
/* Query-list: frequency of each list sweep point; 9000 to 6000000000 Hz, default 1000000000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplListFreq(unsigned long tmpInstrHandle, double *tmpSwplListFreq);
ZQ_API long QurSwplListFreqDrvBasic(double *tmpSwplListFreq);
/* Query-plain: number of frequency points in the instrument's list */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplGetFreq(unsigned long tmpInstrHandle, long *tmpSwplGetFreq);
ZQ_API long QurSwplGetFreqDrvBasic(long *tmpSwplGetFreq);
/* Query-list: power of each list sweep point; -600 to 600 dBm, default 0 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplListPow(unsigned long tmpInstrHandle, double *tmpSwplListPow);
ZQ_API long QurSwplListPowDrvBasic(double *tmpSwplListPow);
/* Query-plain: number of power points in the instrument's list */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplGetPowoffs(unsigned long tmpInstrHandle, long *tmpSwplGetPowoffs);
ZQ_API long QurSwplGetPowoffsDrvBasic(long *tmpSwplGetPowoffs);
/* Query-list: dwell time of each list sweep point; 1000 to 60000000000 ns, default 1000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplListDwell(unsigned long tmpInstrHandle, double *tmpSwplListDwell);
ZQ_API long QurSwplListDwellDrvBasic(double *tmpSwplListDwell);
/* Query-plain: number of dwell points in the instrument's list */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplGetDwel(unsigned long tmpInstrHandle, long *tmpSwplGetDwel);
ZQ_API long QurSwplGetDwelDrvBasic(long *tmpSwplGetDwel);
/* Set-bool: uniform list dwell on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwplAllDwelstat(unsigned long tmpInstrHandle, unsigned short tmpSwplAllDwelstat);
ZQ_API long SetSwplAllDwelstatDrvBasic(unsigned short tmpSwplAllDwelstat);
/* Query-bool: uniform list dwell on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplAllDwelstat(unsigned long tmpInstrHandle, unsigned short *tmpSwplAllDwelstat);
ZQ_API long QurSwplAllDwelstatDrvBasic(unsigned short *tmpSwplAllDwelstat);
/* Set-real: uniform dwell time of the list sweep; 1000 to 60000000000 ns, default 1000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwplAllDwel(unsigned long tmpInstrHandle, double tmpSwplAllDwel);
ZQ_API long SetSwplAllDwelDrvBasic(double tmpSwplAllDwel);
/* Query-real: uniform dwell time of the list sweep; 1000 to 60000000000 ns, default 1000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplAllDwel(unsigned long tmpInstrHandle, double *tmpSwplAllDwel);
ZQ_API long QurSwplAllDwelDrvBasic(double *tmpSwplAllDwel);
/* Set-bool: uniform list power on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwplAllPoffsstat(unsigned long tmpInstrHandle, unsigned short tmpSwplAllPoffsstat);
ZQ_API long SetSwplAllPoffsstatDrvBasic(unsigned short tmpSwplAllPoffsstat);
/* Query-bool: uniform list power on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplAllPoffsstat(unsigned long tmpInstrHandle, unsigned short *tmpSwplAllPoffsstat);
ZQ_API long QurSwplAllPoffsstatDrvBasic(unsigned short *tmpSwplAllPoffsstat);
/* Set-real: uniform power of the list sweep; 0 to 1000000 dBm, default 0 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_SetSwplAllPowoffs(unsigned long tmpInstrHandle, double tmpSwplAllPowoffs);
ZQ_API long SetSwplAllPowoffsDrvBasic(double tmpSwplAllPowoffs);
/* Query-real: uniform power of the list sweep; 0 to 1000000 dBm, default 0 dBm */
ZQ_API long ZQ_STDCALL ZQ5082_QurSwplAllPowoffs(unsigned long tmpInstrHandle, double *tmpSwplAllPowoffs);
ZQ_API long QurSwplAllPowoffsDrvBasic(double *tmpSwplAllPowoffs);
/* Exec: stores the list sweep in the instrument's memory */
ZQ_API long ZQ_STDCALL ZQ5082_ExecSwplSave(unsigned long tmpInstrHandle);
ZQ_API long ExecSwplSaveDrvBasic(void);
/* Exec: loads the list sweep from the instrument's memory */
ZQ_API long ZQ_STDCALL ZQ5082_ExecSwplLoad(unsigned long tmpInstrHandle);
ZQ_API long ExecSwplLoadDrvBasic(void);

/* user flatness correction and power meter */
/* Set-bool: user flatness correction on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetUcomStat(unsigned long tmpInstrHandle, unsigned short tmpUcomStat);
ZQ_API long SetUcomStatDrvBasic(unsigned short tmpUcomStat);
/* Query-bool: user flatness correction on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurUcomStat(unsigned long tmpInstrHandle, unsigned short *tmpUcomStat);
ZQ_API long QurUcomStatDrvBasic(unsigned short *tmpUcomStat);
/* Query-plain: number of flatness correction points the instrument reports */
ZQ_API long ZQ_STDCALL ZQ5082_QurUcomPoints(unsigned long tmpInstrHandle, long *tmpUcomPoints);
ZQ_API long QurUcomPointsDrvBasic(long *tmpUcomPoints);
/* Set-pair: adds one flatness correction pair: a frequency and its power; 9000 to 6000000000 Hz, default 0 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetUcomPair(unsigned long tmpInstrHandle, double tmpUcomfreq, double tmpUcomPow);
ZQ_API long SetUcomPairDrvBasic(double tmpUcomfreq, double tmpUcomPow);
/* Exec: loads the user flatness table from the instrument's memory */
ZQ_API long ZQ_STDCALL ZQ5082_ExecUcomLoad(unsigned long tmpInstrHandle);
ZQ_API long ExecUcomLoadDrvBasic(void);
/* Exec: stores the user flatness table in the instrument's memory */
ZQ_API long ZQ_STDCALL ZQ5082_ExecUcomSave(unsigned long tmpInstrHandle);
ZQ_API long ExecUcomSaveDrvBasic(void);
/* Exec: clears the user flatness table */
ZQ_API long ZQ_STDCALL ZQ5082_ExecUcomPreset(unsigned long tmpInstrHandle);
ZQ_API long ExecUcomPresetDrvBasic(void);
/* Set-enum: power meter model; 0 PM1, 1 PM2, 2 PM3, 3 PM4, 4 PM5 */
ZQ_API long ZQ_STDCALL ZQ5082_SetUcomAutoSelpowm(unsigned long tmpInstrHandle, unsigned short tmpUcomAutoSelpowm);
ZQ_API long SetUcomAutoSelpowmDrvBasic(unsigned short tmpUcomAutoSelpowm);
/* Query-enum: power meter model; 0 PM1, 1 PM2, 2 PM3, 3 PM4, 4 PM5 */
ZQ_API long ZQ_STDCALL ZQ5082_QurUcomAutoSelpowm(unsigned long tmpInstrHandle, unsigned short *tmpUcomAutoSelpowm);
ZQ_API long QurUcomAutoSelpowmDrvBasic(unsigned short *tmpUcomAutoSelpowm);
/* Set-integer: GPIB address of the power meter; 0 to 31, default 31 */
ZQ_API long ZQ_STDCALL ZQ5082_SetUcomAutoPgpibaddr(unsigned long tmpInstrHandle, long tmpUcomAutoPgpibaddr);
ZQ_API long SetUcomAutoPgpibaddrDrvBasic(long tmpUcomAutoPgpibaddr);
/* Query-integer: GPIB address of the power meter; 0 to 31, default 31 */
ZQ_API long ZQ_STDCALL ZQ5082_QurUcomAutoPgpibaddr(unsigned long tmpInstrHandle, long *tmpUcomAutoPgpibaddr);
ZQ_API long QurUcomAutoPgpibaddrDrvBasic(long *tmpUcomAutoPgpibaddr);
/* Set-enum: power meter channel; 0 A, 1 B */
ZQ_API long ZQ_STDCALL ZQ5082_SetUcomAutoPchan(unsigned long tmpInstrHandle, unsigned short tmpUcomAutoPchan);
ZQ_API long SetUcomAutoPchanDrvBasic(unsigned short tmpUcomAutoPchan);
/* Query-enum: power meter channel; 0 A, 1 B */
ZQ_API long ZQ_STDCALL ZQ5082_QurUcomAutoPchan(unsigned long tmpInstrHandle, unsigned short *tmpUcomAutoPchan);
ZQ_API long QurUcomAutoPchanDrvBasic(unsigned short *tmpUcomAutoPchan);
/* Exec: measures the user flatness table with the power meter */
ZQ_API long ZQ_STDCALL ZQ5082_ExecUcomAutoCalcur(unsigned long tmpInstrHandle);
ZQ_API long ExecUcomAutoCalcurDrvBasic(void);

/* pulse modulation */
/* Set-bool: pulse modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetPulmStat(unsigned long tmpInstrHandle, unsigned short tmpPulmStat);
ZQ_API long SetPulmStatDrvBasic(unsigned short tmpPulmStat);
/* Query-bool: pulse modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurPulmStat(unsigned long tmpInstrHandle, unsigned short *tmpPulmStat);
ZQ_API long QurPulmStatDrvBasic(unsigned short *tmpPulmStat);
/* Set-enum: pulse source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_SetPulmSour(unsigned long tmpInstrHandle, unsigned short tmpPulmSour);
ZQ_API long SetPulmSourDrvBasic(unsigned short tmpPulmSour);
/* Query-enum: pulse source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_QurPulmSour(unsigned long tmpInstrHandle, unsigned short *tmpPulmSour);
ZQ_API long QurPulmSourDrvBasic(unsigned short *tmpPulmSour);
/* Set-enum: mode of the internal pulse generator; 0 AUTO, 1 TRIG, 2 GATE, 3 DPUL */
ZQ_API long ZQ_STDCALL ZQ5082_SetPulmIntMode(unsigned long tmpInstrHandle, unsigned short tmpPulmIntMode);
ZQ_API long SetPulmIntModeDrvBasic(unsigned short tmpPulmIntMode);
/* Query-enum: mode of the internal pulse generator; 0 AUTO, 1 TRIG, 2 GATE, 3 DPUL */
ZQ_API long ZQ_STDCALL ZQ5082_QurPulmIntMode(unsigned long tmpInstrHandle, unsigned short *tmpPulmIntMode);
ZQ_API long QurPulmIntModeDrvBasic(unsigned short *tmpPulmIntMode);
/* Set-real: internal pulse width; 10 to 59999999990 ns, default 1000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_SetPulmWid(unsigned long tmpInstrHandle, double tmpPulmWid);
ZQ_API long SetPulmWidDrvBasic(double tmpPulmWid);
/* Query-real: internal pulse width; 10 to 59999999990 ns, default 1000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_QurPulmWid(unsigned long tmpInstrHandle, double *tmpPulmWid);
ZQ_API long QurPulmWidDrvBasic(double *tmpPulmWid);
/* Set-real: internal pulse period; 20 to 60000000000 ns, default 2000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_SetPulmPer(unsigned long tmpInstrHandle, double tmpPulmPer);
ZQ_API long SetPulmPerDrvBasic(double tmpPulmPer);
/* Query-real: internal pulse period; 20 to 60000000000 ns, default 2000 ns */
ZQ_API long ZQ_STDCALL ZQ5082_QurPulmPer(unsigned long tmpInstrHandle, double *tmpPulmPer);
ZQ_API long QurPulmPerDrvBasic(double *tmpPulmPer);
/* Set-real: internal pulse delay; -60000000000 to 60000000000 ns, default 0 ns */
ZQ_API long ZQ_STDCALL ZQ5082_SetPulmDelay(unsigned long tmpInstrHandle, double tmpPulmDelay);
ZQ_API long SetPulmDelayDrvBasic(double tmpPulmDelay);
/* Query-real: internal pulse delay; -60000000000 to 60000000000 ns, default 0 ns */
ZQ_API long ZQ_STDCALL ZQ5082_QurPulmDelay(unsigned long tmpInstrHandle, double *tmpPulmDelay);
ZQ_API long QurPulmDelayDrvBasic(double *tmpPulmDelay);
/* Set-enum: pulse polarity; 0 NORM, 1 INV */
ZQ_API long ZQ_STDCALL ZQ5082_SetPulmInv(unsigned long tmpInstrHandle, unsigned short tmpPulmInv);
ZQ_API long SetPulmInvDrvBasic(unsigned short tmpPulmInv);
/* Query-enum: pulse polarity; 0 NORM, 1 INV */
ZQ_API long ZQ_STDCALL ZQ5082_QurPulmInv(unsigned long tmpInstrHandle, unsigned short *tmpPulmInv);
ZQ_API long QurPulmInvDrvBasic(unsigned short *tmpPulmInv);

/* amplitude modulation */
/* Set-bool: amplitude modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmStat(unsigned long tmpInstrHandle, unsigned short tmpAmStat);
ZQ_API long SetAmStatDrvBasic(unsigned short tmpAmStat);
/* Query-bool: amplitude modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmStat(unsigned long tmpInstrHandle, unsigned short *tmpAmStat);
ZQ_API long QurAmStatDrvBasic(unsigned short *tmpAmStat);
/* Set-enum: AM source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmSour(unsigned long tmpInstrHandle, unsigned short tmpAmSour);
ZQ_API long SetAmSourDrvBasic(unsigned short tmpAmSour);
/* Query-enum: AM source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmSour(unsigned long tmpInstrHandle, unsigned short *tmpAmSour);
ZQ_API long QurAmSourDrvBasic(unsigned short *tmpAmSour);
/* Set-real: internal AM rate; 0 to 10000000 Hz, default 1000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmRate(unsigned long tmpInstrHandle, double tmpAmRate);
ZQ_API long SetAmRateDrvBasic(double tmpAmRate);
/* Query-real: internal AM rate; 0 to 10000000 Hz, default 1000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmRate(unsigned long tmpInstrHandle, double *tmpAmRate);
ZQ_API long QurAmRateDrvBasic(double *tmpAmRate);
/* Set-real: linear AM depth; 0 to 100 %, default 30 % */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmDepth(unsigned long tmpInstrHandle, double tmpAmDepth);
ZQ_API long SetAmDepthDrvBasic(double tmpAmDepth);
/* Query-real: linear AM depth; 0 to 100 %, default 30 % */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmDepth(unsigned long tmpInstrHandle, double *tmpAmDepth);
ZQ_API long QurAmDepthDrvBasic(double *tmpAmDepth);
/* Set-real: exponential AM depth; 0 to 40, default 10 */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmDepthExp(unsigned long tmpInstrHandle, double tmpAmDepthExp);
ZQ_API long SetAmDepthExpDrvBasic(double tmpAmDepthExp);
/* Query-real: exponential AM depth; 0 to 40, default 10 */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmDepthExp(unsigned long tmpInstrHandle, double *tmpAmDepthExp);
ZQ_API long QurAmDepthExpDrvBasic(double *tmpAmDepthExp);
/* Set-enum: AM depth law (linear or exponential); 0 LIN, 1 EXP */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmType(unsigned long tmpInstrHandle, unsigned short tmpAmType);
ZQ_API long SetAmTypeDrvBasic(unsigned short tmpAmType);
/* Query-enum: AM depth law (linear or exponential); 0 LIN, 1 EXP */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmType(unsigned long tmpInstrHandle, unsigned short *tmpAmType);
ZQ_API long QurAmTypeDrvBasic(unsigned short *tmpAmType);
/* Set-enum: AM mode (deep or normal); 0 DEEP, 1 NORM */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmDeepStat(unsigned long tmpInstrHandle, unsigned short tmpAmDeepStat);
ZQ_API long SetAmDeepStatDrvBasic(unsigned short tmpAmDeepStat);
/* Query-enum: AM mode (deep or normal); 0 DEEP, 1 NORM */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmDeepStat(unsigned long tmpInstrHandle, unsigned short *tmpAmDeepStat);
ZQ_API long QurAmDeepStatDrvBasic(unsigned short *tmpAmDeepStat);
/* Set-enum: waveform of the internal AM source; 0 SINE, 1 SQU */
ZQ_API long ZQ_STDCALL ZQ5082_SetAmWave(unsigned long tmpInstrHandle, unsigned short tmpAmWave);
ZQ_API long SetAmWaveDrvBasic(unsigned short tmpAmWave);
/* Query-enum: waveform of the internal AM source; 0 SINE, 1 SQU */
ZQ_API long ZQ_STDCALL ZQ5082_QurAmWave(unsigned long tmpInstrHandle, unsigned short *tmpAmWave);
ZQ_API long QurAmWaveDrvBasic(unsigned short *tmpAmWave);

/* frequency and phase modulation */
/* Set-bool: frequency modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetFmStat(unsigned long tmpInstrHandle, unsigned short tmpFmStat);
ZQ_API long SetFmStatDrvBasic(unsigned short tmpFmStat);
/* Query-bool: frequency modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurFmStat(unsigned long tmpInstrHandle, unsigned short *tmpFmStat);
ZQ_API long QurFmStatDrvBasic(unsigned short *tmpFmStat);
/* Set-enum: FM source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_SetFmSour(unsigned long tmpInstrHandle, unsigned short tmpFmSour);
ZQ_API long SetFmSourDrvBasic(unsigned short tmpFmSour);
/* Query-enum: FM source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_QurFmSour(unsigned long tmpInstrHandle, unsigned short *tmpFmSour);
ZQ_API long QurFmSourDrvBasic(unsigned short *tmpFmSour);
/* Set-real: internal FM rate; 0 to 10000000 Hz, default 1000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetFmRate(unsigned long tmpInstrHandle, double tmpFmRate);
ZQ_API long SetFmRateDrvBasic(double tmpFmRate);
/* Query-real: internal FM rate; 0 to 10000000 Hz, default 1000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurFmRate(unsigned long tmpInstrHandle, double *tmpFmRate);
ZQ_API long QurFmRateDrvBasic(double *tmpFmRate);
/* Set-real: FM deviation; 0 to 100000000 Hz, default 1000000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetFmDev(unsigned long tmpInstrHandle, double tmpFmDev);
ZQ_API long SetFmDevDrvBasic(double tmpFmDev);
/* Query-real: FM deviation; 0 to 100000000 Hz, default 1000000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurFmDev(unsigned long tmpInstrHandle, double *tmpFmDev);
ZQ_API long QurFmDevDrvBasic(double *tmpFmDev);
/* Set-enum: FM coupling (BANDwidth header); 0 DC, 1 AC */
ZQ_API long ZQ_STDCALL ZQ5082_SetFmBw(unsigned long tmpInstrHandle, unsigned short tmpFmBw);
ZQ_API long SetFmBwDrvBasic(unsigned short tmpFmBw);
/* Query-enum: FM coupling (BANDwidth header); 0 DC, 1 AC */
ZQ_API long ZQ_STDCALL ZQ5082_QurFmBw(unsigned long tmpInstrHandle, unsigned short *tmpFmBw);
ZQ_API long QurFmBwDrvBasic(unsigned short *tmpFmBw);
/* Set-enum: waveform of the internal FM source; 0 SINE, 1 SQU */
ZQ_API long ZQ_STDCALL ZQ5082_SetFmWave(unsigned long tmpInstrHandle, unsigned short tmpFmWave);
ZQ_API long SetFmWaveDrvBasic(unsigned short tmpFmWave);
/* Query-enum: waveform of the internal FM source; 0 SINE, 1 SQU */
ZQ_API long ZQ_STDCALL ZQ5082_QurFmWave(unsigned long tmpInstrHandle, unsigned short *tmpFmWave);
ZQ_API long QurFmWaveDrvBasic(unsigned short *tmpFmWave);
/* Set-enum: FM coupling (BWIDth header); 0 DC, 1 AC */
ZQ_API long ZQ_STDCALL ZQ5082_SetFmIntFreqBwid(unsigned long tmpInstrHandle, unsigned short tmpFmIntFreqBwid);
ZQ_API long SetFmIntFreqBwidDrvBasic(unsigned short tmpFmIntFreqBwid);
/* Query-enum: FM coupling (BWIDth header); 0 DC, 1 AC */
ZQ_API long ZQ_STDCALL ZQ5082_QurFmIntFreqBwid(unsigned long tmpInstrHandle, unsigned short *tmpFmIntFreqBwid);
ZQ_API long QurFmIntFreqBwidDrvBasic(unsigned short *tmpFmIntFreqBwid);
/* Set-bool: phase modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetPmStat(unsigned long tmpInstrHandle, unsigned short tmpPmStat);
ZQ_API long SetPmStatDrvBasic(unsigned short tmpPmStat);
/* Query-bool: phase modulation on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_QurPmStat(unsigned long tmpInstrHandle, unsigned short *tmpPmStat);
ZQ_API long QurPmStatDrvBasic(unsigned short *tmpPmStat);
/* Set-enum: PM source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_SetPmSour(unsigned long tmpInstrHandle, unsigned short tmpPmSour);
ZQ_API long SetPmSourDrvBasic(unsigned short tmpPmSour);
/* Query-enum: PM source; 0 INT, 1 EXT */
ZQ_API long ZQ_STDCALL ZQ5082_QurPmSour(unsigned long tmpInstrHandle, unsigned short *tmpPmSour);
ZQ_API long QurPmSourDrvBasic(unsigned short *tmpPmSour);
/* Set-real: internal PM rate; 0 to 10000000 Hz, default 1000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_SetPmRate(unsigned long tmpInstrHandle, double tmpPmRate);
ZQ_API long SetPmRateDrvBasic(double tmpPmRate);
/* Query-real: internal PM rate; 0 to 10000000 Hz, default 1000 Hz */
ZQ_API long ZQ_STDCALL ZQ5082_QurPmRate(unsigned long tmpInstrHandle, double *tmpPmRate);
ZQ_API long QurPmRateDrvBasic(double *tmpPmRate);
/* Set-real: PM deviation; 0 to 1000 rad, default 1 rad */
ZQ_API long ZQ_STDCALL ZQ5082_SetPmOffs(unsigned long tmpInstrHandle, double tmpPmOffs);
ZQ_API long SetPmOffsDrvBasic(double tmpPmOffs);
/* Query-real: PM deviation; 0 to 1000 rad, default 1 rad */
ZQ_API long ZQ_STDCALL ZQ5082_QurPmOffs(unsigned long tmpInstrHandle, double *tmpPmOffs);
ZQ_API long QurPmOffsDrvBasic(double *tmpPmOffs);
/* Set-enum: PM bandwidth; 0 NORM, 1 NARR */
ZQ_API long ZQ_STDCALL ZQ5082_SetPmBw(unsigned long tmpInstrHandle, unsigned short tmpPmBw);
ZQ_API long SetPmBwDrvBasic(unsigned short tmpPmBw);
/* Query-enum: PM bandwidth; 0 NORM, 1 NARR */
ZQ_API long ZQ_STDCALL ZQ5082_QurPmBw(unsigned long tmpInstrHandle, unsigned short *tmpPmBw);
ZQ_API long QurPmBwDrvBasic(unsigned short *tmpPmBw);
/* Set-enum: waveform of the internal PM source; 0 SINE, 1 SQU */
ZQ_API long ZQ_STDCALL ZQ5082_SetPmWave(unsigned long tmpInstrHandle, unsigned short tmpPmWave);
ZQ_API long SetPmWaveDrvBasic(unsigned short tmpPmWave);
/* Query-enum: waveform of the internal PM source; 0 SINE, 1 SQU */
ZQ_API long ZQ_STDCALL ZQ5082_QurPmWave(unsigned long tmpInstrHandle, unsigned short *tmpPmWave);
ZQ_API long QurPmWaveDrvBasic(unsigned short *tmpPmWave);
/* Set-enum: PM coupling; 0 DC, 1 AC */
ZQ_API long ZQ_STDCALL ZQ5082_SetPmIntFreqBwid(unsigned long tmpInstrHandle, unsigned short tmpPmIntFreqBwid);
ZQ_API long SetPmIntFreqBwidDrvBasic(unsigned short tmpPmIntFreqBwid);
/* Query-enum: PM coupling; 0 DC, 1 AC */
ZQ_API long ZQ_STDCALL ZQ5082_QurPmIntFreqBwid(unsigned long tmpInstrHandle, unsigned short *tmpPmIntFreqBwid);
ZQ_API long QurPmIntFreqBwidDrvBasic(unsigned short *tmpPmIntFreqBwid);

/* system settings */
/* Set-string: DNS server address */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystLanDns(unsigned long tmpInstrHandle, char *tmpSystLanDns);
ZQ_API long SetSystLanDnsDrvBasic(char *tmpSystLanDns);
/* Query-string: DNS server address */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystLanDns(unsigned long tmpInstrHandle, char *tmpSystLanDns);
ZQ_API long QurSystLanDnsDrvBasic(char *tmpSystLanDns);
/* Set-string: LAN IP address */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystLanIp(unsigned long tmpInstrHandle, char *tmpSystLanIp);
ZQ_API long SetSystLanIpDrvBasic(char *tmpSystLanIp);
/* Query-string: LAN IP address */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystLanIp(unsigned long tmpInstrHandle, char *tmpSystLanIp);
ZQ_API long QurSystLanIpDrvBasic(char *tmpSystLanIp);
/* Set-string: LAN subnet mask */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystLanMask(unsigned long tmpInstrHandle, char *tmpSystLanMask);
ZQ_API long SetSystLanMaskDrvBasic(char *tmpSystLanMask);
/* Query-string: LAN subnet mask */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystLanMask(unsigned long tmpInstrHandle, char *tmpSystLanMask);
ZQ_API long QurSystLanMaskDrvBasic(char *tmpSystLanMask);
/* Set-string: LAN gateway address */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystLanGate(unsigned long tmpInstrHandle, char *tmpSystLanGate);
ZQ_API long SetSystLanGateDrvBasic(char *tmpSystLanGate);
/* Query-string: LAN gateway address */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystLanGate(unsigned long tmpInstrHandle, char *tmpSystLanGate);
ZQ_API long QurSystLanGateDrvBasic(char *tmpSystLanGate);
/* Set-integer: the instrument's GPIB address; 1 to 31, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystGpibAddr(unsigned long tmpInstrHandle, long tmpSystGpibAddr);
ZQ_API long SetSystGpibAddrDrvBasic(long tmpSystGpibAddr);
/* Query-integer: the instrument's GPIB address; 1 to 31, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystGpibAddr(unsigned long tmpInstrHandle, long *tmpSystGpibAddr);
ZQ_API long QurSystGpibAddrDrvBasic(long *tmpSystGpibAddr);
/* Set-u16: year of the instrument's date; 2000 to 2100, default 2000 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystDateYear(unsigned long tmpInstrHandle, unsigned short tmpSystDateYear);
ZQ_API long SetSystDateYearDrvBasic(unsigned short tmpSystDateYear);
/* Query-u16: year of the instrument's date; 2000 to 2100, default 2000 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystDateYear(unsigned long tmpInstrHandle, unsigned short *tmpSystDateYear);
ZQ_API long QurSystDateYearDrvBasic(unsigned short *tmpSystDateYear);
/* Set-u16: month of the instrument's date; 1 to 12, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystDateMont(unsigned long tmpInstrHandle, unsigned short tmpSystDateMont);
ZQ_API long SetSystDateMontDrvBasic(unsigned short tmpSystDateMont);
/* Query-u16: month of the instrument's date; 1 to 12, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystDateMont(unsigned long tmpInstrHandle, unsigned short *tmpSystDateMont);
ZQ_API long QurSystDateMontDrvBasic(unsigned short *tmpSystDateMont);
/* Set-u16: day of the instrument's date; 1 to 31, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystDateDay(unsigned long tmpInstrHandle, unsigned short tmpSystDateDay);
ZQ_API long SetSystDateDayDrvBasic(unsigned short tmpSystDateDay);
/* Query-u16: day of the instrument's date; 1 to 31, default 1 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystDateDay(unsigned long tmpInstrHandle, unsigned short *tmpSystDateDay);
ZQ_API long QurSystDateDayDrvBasic(unsigned short *tmpSystDateDay);
/* Set-u16: hour of the instrument's clock; 0 to 23, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystTimeHour(unsigned long tmpInstrHandle, unsigned short tmpSystTimeHour);
ZQ_API long SetSystTimeHourDrvBasic(unsigned short tmpSystTimeHour);
/* Query-u16: hour of the instrument's clock; 0 to 23, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystTimeHour(unsigned long tmpInstrHandle, unsigned short *tmpSystTimeHour);
ZQ_API long QurSystTimeHourDrvBasic(unsigned short *tmpSystTimeHour);
/* Set-u16: minute of the instrument's clock; 0 to 59, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystTimeMinu(unsigned long tmpInstrHandle, unsigned short tmpSystTimeMinu);
ZQ_API long SetSystTimeMinuDrvBasic(unsigned short tmpSystTimeMinu);
/* Query-u16: minute of the instrument's clock; 0 to 59, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystTimeMinu(unsigned long tmpInstrHandle, unsigned short *tmpSystTimeMinu);
ZQ_API long QurSystTimeMinuDrvBasic(unsigned short *tmpSystTimeMinu);
/* Set-u16: second of the instrument's clock; 0 to 59, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystTimeSeco(unsigned long tmpInstrHandle, unsigned short tmpSystTimeSeco);
ZQ_API long SetSystTimeSecoDrvBasic(unsigned short tmpSystTimeSeco);
/* Query-u16: second of the instrument's clock; 0 to 59, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystTimeSeco(unsigned long tmpInstrHandle, unsigned short *tmpSystTimeSeco);
ZQ_API long QurSystTimeSecoDrvBasic(unsigned short *tmpSystTimeSeco);
/* Set-enum: front-panel language; 0 CH, 1 EN */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystLang(unsigned long tmpInstrHandle, unsigned short tmpSystLang);
ZQ_API long SetSystLangDrvBasic(unsigned short tmpSystLang);
/* Query-enum: front-panel language; 0 CH, 1 EN */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystLang(unsigned long tmpInstrHandle, unsigned short *tmpSystLang);
ZQ_API long QurSystLangDrvBasic(unsigned short *tmpSystLang);
/* Set-enum: user-interface scheme; 0 UI1, 1 UI2, 2 UI3, 3 UI4, 4 UI5, 5 UI6 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystUi(unsigned long tmpInstrHandle, unsigned short tmpSystUi);
ZQ_API long SetSystUiDrvBasic(unsigned short tmpSystUi);
/* Query-enum: user-interface scheme; 0 UI1, 1 UI2, 2 UI3, 3 UI4, 4 UI5, 5 UI6 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystUi(unsigned long tmpInstrHandle, unsigned short *tmpSystUi);
ZQ_API long QurSystUiDrvBasic(unsigned short *tmpSystUi);
/* Set-enum: preset type; 0 NORM, 1 USER */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystRstMode(unsigned long tmpInstrHandle, unsigned short tmpSystRstMode);
ZQ_API long SetSystRstModeDrvBasic(unsigned short tmpSystRstMode);
/* Query-enum: preset type; 0 NORM, 1 USER */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystRstMode(unsigned long tmpInstrHandle, unsigned short *tmpSystRstMode);
ZQ_API long QurSystRstModeDrvBasic(unsigned short *tmpSystRstMode);
/* Exec: saves the present setup as the user preset */
ZQ_API long ZQ_STDCALL ZQ5082_ExecSystRstSaveuser(unsigned long tmpInstrHandle);
ZQ_API long ExecSystRstSaveuserDrvBasic(void);
/* Set-enum: power-save mode; 0 MAN, 1 AUTO */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystPsave(unsigned long tmpInstrHandle, unsigned short tmpSystPsave);
ZQ_API long SetSystPsaveDrvBasic(unsigned short tmpSystPsave);
/* Query-enum: power-save mode; 0 MAN, 1 AUTO */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystPsave(unsigned long tmpInstrHandle, unsigned short *tmpSystPsave);
ZQ_API long QurSystPsaveDrvBasic(unsigned short *tmpSystPsave);
/* Exec: enters power saving now */
ZQ_API long ZQ_STDCALL ZQ5082_SystPsaveRun(unsigned long tmpInstrHandle);
ZQ_API long SystPsaveRunDrvBasic(void);
/* Set-integer: power-save waiting time; 5 to 36000, default 300 */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystPsaveTimeWait(unsigned long tmpInstrHandle, long tmpSystPsaveTimeWait);
ZQ_API long SetSystPsaveTimeWaitDrvBasic(long tmpSystPsaveTimeWait);
/* Query-integer: power-save waiting time; 5 to 36000, default 300 */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystPsaveTimeWait(unsigned long tmpInstrHandle, long *tmpSystPsaveTimeWait);
ZQ_API long QurSystPsaveTimeWaitDrvBasic(long *tmpSystPsaveTimeWait);
/* Set-bool: output coupling of power saving on or off; 0 OFF, 1 ON */
ZQ_API long ZQ_STDCALL ZQ5082_SetSystPsaveOutpCoup(unsigned long tmpInstrHandle, unsigned short tmpSystPsaveOutpCoup);
ZQ_API long SetSystPsaveOutpCoupDrvBasic(unsigned short tmpSystPsaveOutpCoup);
/* Set-enum: keyboard security setting; 0 OFF, 1 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SystSecKb(unsigned long tmpInstrHandle, unsigned short tmpSystSecKb);
ZQ_API long SystSecKbDrvBasic(unsigned short tmpSystSecKb);
/* Set-enum: display security setting; 0 OFF, 1 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SystSecDisp(unsigned long tmpInstrHandle, unsigned short tmpSystSecDisp);
ZQ_API long SystSecDispDrvBasic(unsigned short tmpSystSecDisp);
/* Exec: erases the instrument's user data */
ZQ_API long ZQ_STDCALL ZQ5082_SystSecEras(unsigned long tmpInstrHandle);
ZQ_API long SystSecErasDrvBasic(void);
/* Query-text: the oldest entry of the instrument's error queue */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystErr(unsigned long tmpInstrHandle, char *tmpSystErr);
ZQ_API long QurSystErrDrvBasic(char *tmpSystErr);
/* Query-string: the SCPI version the instrument reports */
ZQ_API long ZQ_STDCALL ZQ5082_QurSystVers(unsigned long tmpInstrHandle, char *tmpSystVers);
ZQ_API long QurSystVersDrvBasic(char *tmpSystVers);

/* IEEE 488.2 common commands */
/* Exec: clears the status registers and the instrument's error queue */
ZQ_API long ZQ_STDCALL ZQ5082_SetCls(unsigned long tmpInstrHandle);
ZQ_API long SetClsDrvBasic(void);
/* Set-plain: standard event status enable register */
ZQ_API long ZQ_STDCALL ZQ5082_SetEse(unsigned long tmpInstrHandle, short tmpEse);
ZQ_API long SetEseDrvBasic(short tmpEse);
/* Query-short: standard event status enable register */
ZQ_API long ZQ_STDCALL ZQ5082_QurEse(unsigned long tmpInstrHandle, short *tmpEse);
ZQ_API long QurEseDrvBasic(short *tmpEse);
/* Query-text: standard event status register */
ZQ_API long ZQ_STDCALL ZQ5082_QurEsr(unsigned long tmpInstrHandle, char *tmpEsr);
ZQ_API long QurEsrDrvBasic(char *tmpEsr);
/* Query-text: the instrument's identity */
ZQ_API long ZQ_STDCALL ZQ5082_QurIdn(unsigned long tmpInstrHandle, char *tmpIdn);
ZQ_API long QurIdnDrvBasic(char *tmpIdn);
/* Exec: sets the operation-complete bit once pending operations finish */
ZQ_API long ZQ_STDCALL ZQ5082_SetOpc(unsigned long tmpInstrHandle);
ZQ_API long SetOpcDrvBasic(void);
/* Query-slot-short: operation complete flag */
ZQ_API long ZQ_STDCALL ZQ5082_QurOpc(unsigned long tmpInstrHandle, short *tmpOpc);
ZQ_API long QurOpcDrvBasic(short *tmpOpc);
/* Exec: resets the instrument to its preset state */
ZQ_API long ZQ_STDCALL ZQ5082_SetRst(unsigned long tmpInstrHandle);
ZQ_API long SetRstDrvBasic(void);
/* Set-plain: service request enable register */
ZQ_API long ZQ_STDCALL ZQ5082_SetSre(unsigned long tmpInstrHandle, short tmpSre);
ZQ_API long SetSreDrvBasic(short tmpSre);
/* Query-short: service request enable register */
ZQ_API long ZQ_STDCALL ZQ5082_QurSre(unsigned long tmpInstrHandle, short *tmpSre);
ZQ_API long QurSreDrvBasic(short *tmpSre);
/* Query-slot-short: status byte */
ZQ_API long ZQ_STDCALL ZQ5082_QurStb(unsigned long tmpInstrHandle, short *tmpStb);
ZQ_API long QurStbDrvBasic(short *tmpStb);
/* Exec: triggers the instrument */
ZQ_API long ZQ_STDCALL ZQ5082_SetTrg(unsigned long tmpInstrHandle);
ZQ_API long SetTrgDrvBasic(void);
/* Exec: makes the instrument finish pending commands before the next */
ZQ_API long ZQ_STDCALL ZQ5082_SetWai(unsigned long tmpInstrHandle);
ZQ_API long SetWaiDrvBasic(void);
/* Query-slot-short: result of the instrument's self-test */
ZQ_API long ZQ_STDCALL ZQ5082_QurTst(unsigned long tmpInstrHandle, short *tmpTst);
ZQ_API long QurTstDrvBasic(short *tmpTst);

/* status registers */
/* Query-unsigned: questionable status condition register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatQuesCond(unsigned long tmpInstrHandle, unsigned long *tmpStatQuesCond);
ZQ_API long QurStatQuesCondDrvBasic(unsigned long *tmpStatQuesCond);
/* Set-unsigned: questionable status positive transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetStatQuesPtr(unsigned long tmpInstrHandle, unsigned long tmpStatQuesPtr);
ZQ_API long SetStatQuesPtrDrvBasic(unsigned long tmpStatQuesPtr);
/* Query-unsigned: questionable status positive transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatQuesPtr(unsigned long tmpInstrHandle, unsigned long *tmpStatQuesPtr);
ZQ_API long QurStatQuesPtrDrvBasic(unsigned long *tmpStatQuesPtr);
/* Set-unsigned: questionable status negative transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetStatQuesNtr(unsigned long tmpInstrHandle, unsigned long tmpStatQuesNtr);
ZQ_API long SetStatQuesNtrDrvBasic(unsigned long tmpStatQuesNtr);
/* Query-unsigned: questionable status negative transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatQuesNtr(unsigned long tmpInstrHandle, unsigned long *tmpStatQuesNtr);
ZQ_API long QurStatQuesNtrDrvBasic(unsigned long *tmpStatQuesNtr);
/* Query-unsigned: questionable status event register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatQuesEven(unsigned long tmpInstrHandle, unsigned long *tmpStatQuesEven);
ZQ_API long QurStatQuesEvenDrvBasic(unsigned long *tmpStatQuesEven);
/* Set-unsigned: questionable status enable register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetStatQuesEnab(unsigned long tmpInstrHandle, unsigned long tmpStatQuesEnab);
ZQ_API long SetStatQuesEnabDrvBasic(unsigned long tmpStatQuesEnab);
/* Query-unsigned: questionable status enable register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatQuesEnab(unsigned long tmpInstrHandle, unsigned long *tmpStatQuesEnab);
ZQ_API long QurStatQuesEnabDrvBasic(unsigned long *tmpStatQuesEnab);
/* Query-unsigned: operation status condition register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatOperCond(unsigned long tmpInstrHandle, unsigned long *tmpStatOperCond);
ZQ_API long QurStatOperCondDrvBasic(unsigned long *tmpStatOperCond);
/* Set-unsigned: operation status positive transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetStatOperPtr(unsigned long tmpInstrHandle, unsigned long tmpStatOperPtr);
ZQ_API long SetStatOperPtrDrvBasic(unsigned long tmpStatOperPtr);
/* Query-unsigned: operation status positive transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatOperPtr(unsigned long tmpInstrHandle, unsigned long *tmpStatOperPtr);
ZQ_API long QurStatOperPtrDrvBasic(unsigned long *tmpStatOperPtr);
/* Set-unsigned: operation status negative transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetStatOperNtr(unsigned long tmpInstrHandle, unsigned long tmpStatOperNtr);
ZQ_API long SetStatOperNtrDrvBasic(unsigned long tmpStatOperNtr);
/* Query-unsigned: operation status negative transition filter; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatOperNtr(unsigned long tmpInstrHandle, unsigned long *tmpStatOperNtr);
ZQ_API long QurStatOperNtrDrvBasic(unsigned long *tmpStatOperNtr);
/* Query-unsigned: operation status event register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatOperEven(unsigned long tmpInstrHandle, unsigned long *tmpStatOperEven);
ZQ_API long QurStatOperEvenDrvBasic(unsigned long *tmpStatOperEven);
/* Set-unsigned: operation status enable register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_SetStatOperEnab(unsigned long tmpInstrHandle, unsigned long tmpStatOperEnab);
ZQ_API long SetStatOperEnabDrvBasic(unsigned long tmpStatOperEnab);
/* Query-unsigned: operation status enable register; 0 to 32767, default 0 */
ZQ_API long ZQ_STDCALL ZQ5082_QurStatOperEnab(unsigned long tmpInstrHandle, unsigned long *tmpStatOperEnab);
ZQ_API long QurStatOperEnabDrvBasic(unsigned long *tmpStatOperEnab);
/* Exec: presets the status registers' filters and enables */
ZQ_API long ZQ_STDCALL ZQ5082_SetStatPre(unsigned long tmpInstrHandle);
ZQ_API long SetStatPreDrvBasic(void);
/* END command families */

/* ------------------------------------------------------------------------ */
/* Init file: the whole parameter store as a text file                      */
/* ------------------------------------------------------------------------ */

/* BEGIN init file */
/*
 * The whole parameter store as a text file (labels in code page 936): save the
 * store, reset it to its defaults and save it, or load a saved file back into
 * it. Nothing is sent to an instrument and the handle is not used. Results: 0,
 * -10017 while m_workAttr is 3, -10022 for a null name, -10019 when the file
 * cannot be opened, -1 when closing it fails. A file that stops matching the
 * format loads up to that point and still gives 0. The file is opened, read
 * and written with no lock held, so a file that blocks (a FIFO, a hung network
 * file system) holds up no other thread's calls.
 */
ZQ_API long ZQ_STDCALL ZQ5082_SaveInitFile(unsigned long tmpInstrHandle, char *tmpInitFileName);
ZQ_API long ZQ_STDCALL ZQ5082_CreatInitFile(unsigned long tmpInstrHandle, char *tmpInitFileName);
ZQ_API long ZQ_STDCALL ZQ5082_LoadInitFile(unsigned long tmpInstrHandle, char *tmpInitFileName);
ZQ_API long SaveInitFileDrvBasic(char *tmpInitFileName);
ZQ_API long CreatInitFileDrvBasic(char *tmpInitFileName);
ZQ_API long LoadInitFileDrvBasic(char *tmpInitFileName);
/* END init file */

/* ------------------------------------------------------------------------ */
/* The instrument's setup: every setting the init file carries              */
/* ------------------------------------------------------------------------ */

/* BEGIN instrument setup */
/*
 * Loads an init file into the parameter store only if the whole file reads:
 * every entry in full, each whole number within what its conversion holds
 * (an enumeration of 65537 is damage, not 1), each list line with its own
 * index in order, and nothing but white space after the last. A file an
 * editor saved as UTF-8 is read as the code page 936 file it was. Otherwise
 * the store is left as it was, *tmpStopLine gets the line (from 1) where
 * reading stopped and the result is -10024; a file that cannot be opened, or a
 * directory, gives -10019, one over 16 MiB -10025. tmpStopLine may be null;
 * it is 0 when nothing stopped. Nothing is sent; the handle is not used.
 * A file of another driver version is no damage: an older driver's (it ends
 * after one of this version's settings) and a newer driver's (lines of
 * settings unknown here before its end) load as far as both know them, with
 * result 0 and *tmpStopLine the line where this version's entries stopped;
 * ZQ5082_GetFailureCause(0, ...) then names the settings left as they were
 * or the lines not understood ("init file: a file of an older driver: not
 * in it, left as they were: PowAlcSearOther").
 */
ZQ_API long ZQ_STDCALL ZQ5082_LoadInitFileWhole(unsigned long tmpInstrHandle, char *tmpInitFileName,
                                                long *tmpStopLine);

/*
 * Queries every setting the init file carries that the instrument can report
 * (docs/settings.md lists the others) into the parameter store, through the
 * command functions' queries; the three lists through the list queries, their
 * points beyond the instrument's count set to NaN. The queries go joined
 * with ';' in a few messages of at most 1024 bytes, each reply split into its
 * fields and scanned as the query functions scan theirs; a reply short of
 * fields (a query the instrument refused) has that message asked again one
 * query at a time, after the errors it queued were taken from the
 * instrument's error queue. Goes on past a failing
 * query, so the rest of the store is filled. Returns 0 or the first failure;
 * *tmpFailed (not written when tmpFailed is null) gets the number of failed
 * queries, each of which is on the error stack.
 */
ZQ_API long ZQ_STDCALL ZQ5082_ReadSettings(unsigned long tmpInstrHandle, long *tmpFailed);

/*
 * Sends every setting the init file carries from the parameter store to the
 * instrument, through the command functions' set functions (so values are
 * clamped to their limits as there), in an order the instrument takes: modes
 * and counts before the values that depend on them, the list before the list
 * modes. The lists go as many points as the frequency list holds before its
 * first NaN (none: not sent; -10004 when another list holds fewer; -10003
 * when one of those points is infinite, and ZQ5082_GetFailureCause then names
 * the list and the point). The commands go joined with ';' in as few
 * messages of at most 1024 bytes as they fit, in order; the list's three
 * lines go on their own with their pauses. Goes on past a failure; returns 0
 * or the first failure and gives the number of failed settings in *tmpFailed
 * (not written when tmpFailed is null).
 */
ZQ_API long ZQ_STDCALL ZQ5082_ApplySettings(unsigned long tmpInstrHandle, long *tmpFailed);
/* END instrument setup */

#ifdef __cplusplus
}
#endif

#endif /* ZQ5082DRIVE_H */
