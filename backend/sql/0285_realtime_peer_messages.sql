-- Server processes tell each other of broadcasts and presence with NOTIFY on channel
-- "zentu_realtime_peers". A message too large for a notification (8000 bytes) is kept here and
-- only its id is sent; each process reads it, and old rows are cleared.

CREATE TABLE IF NOT EXISTS realtime.peer_messages (
  id bigserial PRIMARY KEY,
  sent_at timestamptz NOT NULL DEFAULT now(),
  body text NOT NULL
);
ALTER TABLE realtime.peer_messages ENABLE ROW LEVEL SECURITY;
CREATE INDEX IF NOT EXISTS peer_messages_sent_at ON realtime.peer_messages (sent_at);
