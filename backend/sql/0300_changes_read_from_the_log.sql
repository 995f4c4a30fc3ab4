-- Row changes are read from the database's log by the server (domains/05_realtime.sql), so the
-- writing transactions no longer announce them: the change triggers go with their function.
-- Broadcasts from the database (realtime.send) still go by NOTIFY and may still be kept in
-- realtime.changes when large.
DROP FUNCTION IF EXISTS realtime.notify_change() CASCADE;
