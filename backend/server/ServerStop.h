#pragma once

class HttpServer;
class RealtimeServer;

// A stop asked for by SIGTERM or SIGINT: no connection is taken any more, the requests already
// taken are answered, the other server processes hear at once that this one's presences are
// gone, and each realtime client is sent a close frame. The process then ends, or once
// `graceMs` has passed, whatever is left.
namespace ServerStop {
void begin(HttpServer &http, RealtimeServer &realtime, int graceMs);
}
