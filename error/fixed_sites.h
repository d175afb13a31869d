// The error-stack sites of the init-file functions, the settings read and
// applied whole, and ZQ5082_SendScpi: one named number per place that
// records, the same in every build whatever moves in the source. The
// reference lists them (tools/reference.cpp).
//
// The numbers lie in ranges of their own, apart from every fixed line of the
// modules and from the command rows' sites (drv/sites.h).
#pragma once

namespace zq::sites {

//   X(name, module, line, function, what is recorded there)
#define ZQ_FIXED_SITES(X)                                                                                       \
    X(kLineSaveInitFile, "ZQ5082drv", 3000, "ZQ5082_SaveInitFile",                                             \
      "the save's result; also the save a created file ends with")                                            \
    X(kLineCreatInitFileMemory, "ZQ5082drv", 3001, "ZQ5082_CreatInitFile", "no memory for the store's copy")   \
    X(kLineCreatInitFile, "ZQ5082drv", 3002, "ZQ5082_CreatInitFile", "the result")                             \
    X(kLineLoadInitFileMemory, "ZQ5082drv", 3003, "ZQ5082_LoadInitFile", "no memory for the store's copies")   \
    X(kLineLoadInitFile, "ZQ5082drv", 3004, "ZQ5082_LoadInitFile", "the result")                               \
    X(kLineLoadInitFileWhole, "ZQ5082drv", 3005, "ZQ5082_LoadInitFileWhole", "the result")                     \
    X(kLineSaveInitFileForwarder, "ZQ5082drv", 3006, "SaveInitFileDrvBasic", "the result")                     \
    X(kLineCreatInitFileForwarder, "ZQ5082drv", 3007, "CreatInitFileDrvBasic", "the result")                   \
    X(kLineLoadInitFileForwarder, "ZQ5082drv", 3008, "LoadInitFileDrvBasic", "the result")                     \
    X(kLineReadSettings, "ZQ5082drv", 3100, "ZQ5082_ReadSettings", "the first failure, or 0")                  \
    X(kLineApplySettings, "ZQ5082drv", 3101, "ZQ5082_ApplySettings", "the first failure, or 0")                \
    X(kLineApplySettingsLists, "ZQ5082drv", 3102, "ZQ5082_ApplySettings",                                      \
      "the list sweep's own refusal, before it is counted")                                                    \
    X(kLineApplySettingsMessage, "ZQ5082drv", 3103, "ZQ5082_ApplySettings",                                    \
      "a message of joined commands that was not sent")                                                        \
    X(kLineSendScpiHandle, "ZQ5082scpi", 3200, "ZQ5082_SendScpi", "a handle that names no session")            \
    X(kLineSendScpiNull, "ZQ5082scpi", 3201, "ZQ5082_SendScpi", "no command text")                             \
    X(kLineSendScpi, "ZQ5082scpi", 3202, "ZQ5082_SendScpi", "the result")                                      \
    X(kLineSendScpiMemory, "ZQ5082scpi", 3203, "ZQ5082_SendScpi", "no memory for the text or its reply")

#define ZQ_FIXED_SITE_CONSTANT(name, module, line, function, what) inline constexpr int name = line;
ZQ_FIXED_SITES(ZQ_FIXED_SITE_CONSTANT)
#undef ZQ_FIXED_SITE_CONSTANT

struct FixedSite {
    const char *name;
    const char *module;
    int line;
    const char *function;
    const char *what;
};

inline constexpr FixedSite kFixedSites[] = {
#define ZQ_FIXED_SITE_ROW(name, module, line, function, what) {#name, module, line, function, what},
    ZQ_FIXED_SITES(ZQ_FIXED_SITE_ROW)
#undef ZQ_FIXED_SITE_ROW
};

}  // namespace zq::sites
