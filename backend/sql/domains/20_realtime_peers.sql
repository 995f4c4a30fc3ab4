-- Realtime between server processes: each server sends the broadcasts and presence changes its
-- own clients make to the others (which deliver them to their clients, each checked there for
-- what the reader may see) with realtime.peer_send, and hears theirs with LISTEN.

-- Sends `p_body` (a JSON object) to every process listening on "zentu_realtime_peers" once the
-- transaction commits. One too large for a notification is kept in realtime.peer_messages and
-- only {"from", "message_id"} is sent: `p_from` lets the sender pass over its own.
CREATE OR REPLACE FUNCTION realtime.peer_send(p_from text, p_body text) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  stored bigint;
  message text := p_body;
BEGIN
  IF octet_length(message) > 7000 THEN
    INSERT INTO realtime.peer_messages(body) VALUES (p_body) RETURNING id INTO stored;
    message := jsonb_build_object('from', p_from, 'message_id', stored)::text;
    -- Every listening server has read a stored message long before this.
    IF stored % 100 = 0 THEN
      DELETE FROM realtime.peer_messages WHERE sent_at < now() - interval '10 minutes';
    END IF;
  END IF;
  PERFORM pg_notify('zentu_realtime_peers', message);
END
$$;

-- A message kept by realtime.peer_send, or null once it was cleared.
CREATE OR REPLACE FUNCTION realtime.peer_message(p_id bigint) RETURNS text
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT body FROM realtime.peer_messages WHERE id = p_id
$$;

REVOKE ALL ON FUNCTION realtime.peer_send(text, text) FROM PUBLIC, anon, authenticated, service_role;
REVOKE ALL ON FUNCTION realtime.peer_message(bigint) FROM PUBLIC, anon, authenticated, service_role;
