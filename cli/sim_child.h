// zq5082 --sim: the simulator as this program's child. The program stays the
// process its shell started; the simulator serves it on a free port, ends
// with it (it is told when this program ends, however that happens), and is
// ended and reaped when the command is done.
#pragma once

#include <string>

namespace zqcli {

// Starts zq5082-sim (ZQ5082_SIM, else beside this program, else on PATH) on a
// free port and puts its address in this program's environment
// (ZQ5082_RESOURCE, ZQ5082_SIM_PORT), as `zq5082-sim --run` does for a
// command. 0, or 1 after saying why on stderr.
int startSimulatorChild();

// Whether a simulator was started above.
bool simulatorChildStarted();

// True, and how it ended in *how, once the simulator started above has ended
// (it is reaped then); false while it runs or when none was started.
bool simulatorChildEnded(std::string *how);

// Ends the simulator (SIGTERM, then SIGKILL if it does not end) and reaps it;
// nothing when none runs. Also run when the program exits.
void stopSimulatorChild();

}  // namespace zqcli
