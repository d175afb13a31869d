// The instrument's setup against two simulators: read one, save, load, apply
// to a fresh one, and both hold the same settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/settings_table.h"
#include "platform/engine/engine.h"
#include "sim_process.h"

namespace {

using zq::settings::Row;

class SettingsAgainstSimulators : public ::testing::Test {
protected:
    void SetUp() override {
        InitialDrvVar(1);
        ASSERT_NE(a.port(), 0u);
        ASSERT_NE(b.port(), 0u);
        if (a.port() == b.port()) GTEST_SKIP() << "one shared simulator: no fresh second generator";
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(a.resource().c_str()), 0, 0, &ha), 0);
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(b.resource().c_str()), 0, 0, &hb), 0);
        path = ::testing::TempDir() + "zq5082_settings_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
    }
    void TearDown() override {
        if (ha) ZQ5082_close(ha);
        if (hb) ZQ5082_close(hb);
        std::remove(path.c_str());
    }

    std::string send(unsigned long h, const std::string &command) {
        char reply[4096] = "";
        EXPECT_EQ(ZQ5082_SendScpi(h, command.c_str(), reply, sizeof reply), 0) << command;
        return reply;
    }

    // The instrument's settings as the store holds them after reading it.
    std::vector<std::vector<double>> readAll(unsigned long h) {
        long failed = -1;
        EXPECT_EQ(ZQ5082_ReadSettings(h, &failed), 0);
        EXPECT_EQ(failed, 0);
        std::vector<std::vector<double>> out;
        for (const Row &r : zq::settings::rows()) {
            std::vector<double> values;
            const std::size_t n = r.isList() ? zq::settings::listPoints(r) : 1;
            for (std::size_t i = 0; i < n; ++i) values.push_back(zq::settings::valueOf(r, i));
            out.push_back(values);
        }
        return out;
    }

    // The names of the settings that differ, within each one's resolution.
    static std::vector<std::string> differences(const std::vector<std::vector<double>> &x,
                                                const std::vector<std::vector<double>> &y) {
        std::vector<std::string> out;
        const auto &rows = zq::settings::rows();
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (!rows[k].query) continue;
            bool same = x[k].size() == y[k].size();
            for (std::size_t i = 0; same && i < x[k].size(); ++i) same = zq::settings::same(rows[k], x[k][i], y[k][i]);
            if (!same) out.push_back(rows[k].name);
        }
        return out;
    }

    // Snapshot of a into the file; the store back at its defaults; the file applied to b.
    void snapshotAndApply() {
        ASSERT_EQ(ZQ5082_ReadSettings(ha, nullptr), 0);
        ASSERT_EQ(ZQ5082_SaveInitFile(ha, &path[0]), 0);
        InitialDrvVar(1);
        long line = -1;
        ASSERT_EQ(ZQ5082_LoadInitFileWhole(0, &path[0], &line), 0) << "stopped at line " << line;
        long failed = -1;
        EXPECT_EQ(ZQ5082_ApplySettings(hb, &failed), 0);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(send(hb, ":SYSTem:ERRor?"), "0,\"No error\"") << "the apply left an instrument error";
    }

    SimProcess a, b;
    unsigned long ha = 0, hb = 0;
    std::string path;
    zq::engine::ScopedDelayRecorder delays;
};

TEST_F(SettingsAgainstSimulators, ASnapshotAppliedToAFreshGeneratorReadsTheSame) {
    const char *spread[] = {
        ":FREQ 2.5GHz;:FREQ:OFF 1.5MHz;:FREQ:MULT 2;:FREQ:REF 10MHz;:FREQ:REF:STAT ON",
        ":POW -12.34;:POW:ATT:AUTO OFF;:POW:ATT 30;:POW:ALC OFF;:POW:ALC:BAND:AUTO OFF;:POW:ALC:BAND 10kHz",
        ":POW:REF 3.5;:POW:OFFS -2.25;:POW:ALC:SEAR ON;:OUTP:BLAN:STAT ON",
        ":LIST:TYPE STEP;:SWE:POIN 101;:FREQ:STAR 1.25GHz;:FREQ:STOP 4.5GHz;:POW:STAR -12.5;:SWE:DWEL 2ms",
        ":LIST:FREQ 1GHz,2GHz,3GHz,4GHz,5GHz;:LIST:POW 0,-1,-2.5,-3,-4;:LIST:DWEL 1000ns,2ms,3us,4000ns,5000ns",
        ":LIST:UNIF:DWEL 5000ns;:LIST:UNIF:DWEL:STAT ON;:LIST:UNIF:POW 3.5",
        ":LIST:DIR DOWN;:TRIG:SOUR BUS;:LIST:TRIG:SOUR EXT;:LIST:MODE MAN;:LIST:MAN 50",
        ":FREQ:MODE LIST;:POW:MODE LIST;:INIT:CONT OFF",
        ":PULM:SOUR EXT;:PULM:INT:MODE DPUL;:PULM:INT:PER 5000ns;:PULM:INT:PWID 1500ns;:PULM:INT:DEL -250ns",
        ":PULM:POL INV;:PULM:STAT ON",
        ":AM:SOUR EXT;:AM:TYPE EXP;:AM:MODE DEEP;:AM:INT:FUNC:SHAP SQU;:AM:INT:FREQ 2500.5;:AM:DEPT 45.5;:AM:STAT ON",
        ":FM:SOUR EXT;:FM:FREQ:BAND AC;:FM:INT:FUNC:SHAP SQU;:FM:INT:FREQ 5kHz;:FM:DEV 2.5MHz;:FM:STAT ON",
        ":PM:SOUR EXT;:PM:BAND NARR;:PM:INT:FUNC:SHAP SQU;:PM:INT:FREQ 4kHz;:PM:DEV 2.5;:PM:STAT ON",
        ":ROSC:SOUR EXT;:ROSC:INT:ADJU:SOUR USER;:ROSC:INT:ADJU 1234;*ESE 36;*SRE 16",
        ":SYST:PRES:TYPE USER;:SYST:PANE:LANG EN;:SYST:COMM:PMET:MOD PM4;:SYST:COMM:PMET:ADDR 12",
        ":SYST:COMM:PMET:CHAN B;:CORR:STAT ON",
    };
    for (const char *line : spread) {
        send(ha, line);
        ASSERT_EQ(send(ha, ":SYSTem:ERRor?"), "0,\"No error\"") << line;
    }
    const auto before = readAll(hb);
    snapshotAndApply();
    const auto want = readAll(ha);
    const auto got = readAll(hb);
    EXPECT_EQ(differences(want, got), std::vector<std::string>{});
    // The spread reached the second generator: only the bus address (left alone) is as it was.
    EXPECT_GT(differences(before, got).size(), 60u);
    EXPECT_EQ(send(hb, ":LIST:DWEL?"), "1000,2E+06,3000,4000,5000");
    EXPECT_EQ(send(hb, ":LIST:MAN?"), "50");
    EXPECT_EQ(delays.delays(), std::vector<double>(3, 1.0)) << "the list's three lines, no real waits";

    // One setting changed on the front panel (here by raw SCPI) is the one difference.
    send(hb, ":POW:OFFS 4.75");
    EXPECT_EQ(differences(want, readAll(hb)), std::vector<std::string>{"PowOffs"});
    // Digits beyond those the instrument is sent are no difference.
    send(hb, ":POW:OFFS -2.2504");
    EXPECT_EQ(differences(want, readAll(hb)), std::vector<std::string>{});
}

// The manual point lies within the selected sweep's points, so it goes after
// the sweep type, the point count and the list.
TEST_F(SettingsAgainstSimulators, TheManualPointIsAppliedAfterItsSweep) {
    struct Case {
        const char *setup;
        const char *manual;
    } cases[] = {
        {":LIST:TYPE STEP;:SWE:POIN 101;:LIST:MAN 50", "50"},
        {":LIST:FREQ 1GHz,2GHz,3GHz,4GHz,5GHz;:LIST:POW 0,0,0,0,0;:LIST:DWEL 1us,1us,1us,1us,1us;"
         ":LIST:TYPE LIST;:LIST:MAN 4",
         "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        send(hb, "*RST;*CLS;:LIST:TYPE STEP;:SWE:POIN 2");
        send(ha, "*RST;*CLS");
        send(ha, c.setup);
        // Sent first, the point would be cut to the two points of the fresh sweep.
        send(hb, std::string(":LIST:MAN ") + c.manual);
        EXPECT_EQ(send(hb, ":LIST:MAN?"), "2");
        EXPECT_EQ(send(hb, ":SYSTem:ERRor?").rfind("-222", 0), 0u);
        snapshotAndApply();
        EXPECT_EQ(send(hb, ":LIST:MAN?"), c.manual);
    }
}

TEST_F(SettingsAgainstSimulators, AGeneratorWithoutAListPassesNoListOn) {
    send(hb, ":LIST:FREQ 1GHz,2GHz;:LIST:POW 0,0;:LIST:DWEL 1us,1us");
    snapshotAndApply();
    EXPECT_EQ(zq::settings::listPoints(*zq::settings::find("ListFreq")), 0u);
    EXPECT_TRUE(delays.delays().empty()) << "nothing was sent for the list";
    EXPECT_EQ(send(hb, ":LIST:FREQ:POIN?"), "2") << "the second generator keeps its own list";
}

}  // namespace
