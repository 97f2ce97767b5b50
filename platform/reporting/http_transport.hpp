// The transport that sends envelopes over HTTP(S) to the endpoint.
#pragma once

#include "platform/reporting/transport.hpp"

namespace vellumark::reporting {

// Every request has a connect and a total time limit; certificates are always checked. A reply
// outside 2xx counts as a failure (the envelope is not retried).
Transport make_http_transport();

}  // namespace vellumark::reporting
