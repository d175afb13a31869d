// A fixture for tests of the driver's I/O paths: the fake VISA serves the
// process, pop-ups and delays are recorded, and the driver's state is fresh.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/visa/fake_provider.h"

struct StackEntry {
    long code = 0;
    unsigned short type = 0;
    std::string module;
    int line = 0;
};

inline StackEntry newestEntry() {
    StackEntry e;
    char module[256] = "";
    GetLastErrorStack(&ErrorStatck, &e.code, &e.type, module, &e.line);
    e.module = module;
    return e;
}

inline long stackCount() {
    long n = 0;
    GetErrorCount(&ErrorStatck, &n);
    return n;
}

class DriverTest : public ::testing::Test {
protected:
    static constexpr const char *kResource = "TCPIP0::10.0.0.5::5025::SOCKET";

    void SetUp() override {
        fake.install();
        InitialErrorStack(&ErrorStatck, 1);
        InitialOtherVar(1);
        InitialDrvVar(1);
        InitialScpiVar(1);
    }

    // Opens an instrument through the fake and forgets the calls that took.
    unsigned long openInstrument(const char *name = kResource) {
        unsigned long handle = 0;
        EXPECT_EQ(ZQ5082_init(const_cast<char *>(name), 0, 0, &handle), 0);
        fake.clearCalls();
        return handle;
    }

    std::vector<zq::visa::FakeCall> attributeCalls() { return fake.calls(zq::visa::Op::SetAttribute); }

    zq::visa::FakeProvider fake;
    zq::engine::ScopedPopupCapture popups;
    zq::engine::ScopedDelayRecorder delays;
};
