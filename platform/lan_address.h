#pragma once

#include <QString>

namespace vinylo::platform {

// The address other machines of the LAN reach this one at: the first IPv4
// address of an interface that is up, not loopback and not link-local;
// "127.0.0.1" without one. Phones need a plain address (not every phone
// resolves ".local" names), so the room's address is written with it.
QString LanAddress();

}  // namespace vinylo::platform
