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

-- Columns as the hosted backend's clients read them ({name, type} with the type's short name)
-- and the primary key, which is all a subscriber sees of a row outside its filter.
CREATE OR REPLACE FUNCTION realtime.table_shape(rel oid) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT jsonb_build_object(
    'columns', coalesce((SELECT jsonb_agg(jsonb_build_object('name', a.attname, 'type', t.typname) ORDER BY a.attnum)
                           FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
                          WHERE a.attrelid = rel AND a.attnum > 0 AND NOT a.attisdropped), '[]'::jsonb),
    'primary_keys', coalesce((SELECT jsonb_agg(a.attname ORDER BY a.attnum)
                                FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)
                               WHERE i.indrelid = rel AND i.indisprimary), '[]'::jsonb))
$$;

-- Runs as its owner: the API roles that change rows have no rights in schema realtime.
CREATE OR REPLACE FUNCTION realtime.notify_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  change jsonb;
  message text;
  stored bigint;
BEGIN
  change := realtime.table_shape(TG_RELID) || jsonb_build_object(
    'seq', nextval('realtime.change_seq'),
    'schema', TG_TABLE_SCHEMA,
    'table', TG_TABLE_NAME,
    'type', TG_OP,
    'commit_timestamp', to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
    'record', CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END,
    'old_record', CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END);
  message := change::text;
  IF octet_length(message) > 7000 THEN
    INSERT INTO realtime.changes(payload) VALUES (change) RETURNING id INTO stored;
    message := jsonb_build_object('change_id', stored)::text;
    -- Every listening server has read a stored change long before this.
    IF stored % 100 = 0 THEN
      DELETE FROM realtime.changes WHERE created_at < now() - interval '10 minutes';
    END IF;
  END IF;
  PERFORM pg_notify('zentu_realtime', message);
  RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION realtime.is_published(rel oid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = rel AND tgname = 'zentu_realtime_changes')
$$;

CREATE OR REPLACE FUNCTION realtime.publish(tbl regclass) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT realtime.is_published(tbl) THEN
    EXECUTE format('CREATE TRIGGER zentu_realtime_changes AFTER INSERT OR UPDATE OR DELETE ON %s '
                   'FOR EACH ROW EXECUTE FUNCTION realtime.notify_change()', tbl);
  END IF;
END
$$;

CREATE OR REPLACE FUNCTION realtime.unpublish(tbl regclass) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF realtime.is_published(tbl) THEN
    EXECUTE format('DROP TRIGGER zentu_realtime_changes ON %s', tbl);
  END IF;
END
$$;

REVOKE ALL ON FUNCTION realtime.publish(regclass), realtime.unpublish(regclass) FROM PUBLIC;
