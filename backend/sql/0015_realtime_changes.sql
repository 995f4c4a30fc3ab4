-- Table changes for the realtime websocket. A table takes part with one statement:
--   SELECT realtime.publish('public.items');
-- Each insert, update and delete is then sent with NOTIFY on channel "zentu_realtime", so that
-- every server process listening on the database delivers it. A change too large for a
-- notification (8000 bytes) is kept in realtime.changes and only its id is sent.

CREATE SCHEMA IF NOT EXISTS realtime;

CREATE TABLE IF NOT EXISTS realtime.changes (
  id bigserial PRIMARY KEY,
  created_at timestamptz NOT NULL DEFAULT now(),
  payload jsonb NOT NULL
);
ALTER TABLE realtime.changes ENABLE ROW LEVEL SECURITY;

-- Makes every change's notification text unique, so that NOTIFY never folds two equal changes
-- of one transaction into one.
CREATE SEQUENCE IF NOT EXISTS realtime.change_seq;
