#pragma once

// Ports on 127.0.0.1 for the servers that the tests and the benchmarks start (a broker, sshd).

namespace orx::testing {

// A TCP port on 127.0.0.1 that nothing listens on just now. Throws std::runtime_error.
int freeLoopbackPort();
// Whether something accepts connections on 127.0.0.1:port.
bool acceptsConnections(int port);

}  // namespace orx::testing
