#pragma once

namespace vinylo::platform {

// Where a message waits in a peer's outgoing queue. Messages are written one
// at a time, some tens of milliseconds apart (see PacedConnection), so a
// burst of notices can keep a peer busy for seconds. Presence notices (who
// came, who went, who took which name) may then be passed: a message InTurn
// goes out before every presence notice still waiting. Each lane keeps its
// own order.
enum class SendLane {
    InTurn,
    Presence,
};

}  // namespace vinylo::platform
