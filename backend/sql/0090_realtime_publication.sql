-- Tables take part in realtime the way the hosted backend has it: by being in the publication
-- "supabase_realtime".
--   ALTER PUBLICATION supabase_realtime ADD TABLE public.invoices;
-- Changes still reach the servers through the NOTIFY trigger of realtime.notify_change(); the
-- publication says which tables carry it, and for which events (its publish option). An event
-- trigger keeps the triggers in step with the publication after every statement that can change
-- it; the server also brings them in step when it starts (for databases where the event trigger
-- could not be made, which takes a superuser).

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_publication WHERE pubname = 'supabase_realtime') THEN
    -- Without logical replication PostgreSQL warns that the publication cannot be streamed;
    -- nothing here streams it.
    SET LOCAL client_min_messages = error;
    CREATE PUBLICATION supabase_realtime;
  END IF;
END
$$;

-- The published tables (leaf tables as the publication lists them) and the events published.
CREATE OR REPLACE FUNCTION realtime.published_tables()
RETURNS TABLE (rel oid, on_insert boolean, on_update boolean, on_delete boolean)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT c.oid, bool_or(p.pubinsert), bool_or(p.pubupdate), bool_or(p.pubdelete)
    FROM pg_publication p
    JOIN pg_publication_tables pt ON pt.pubname = p.pubname
    JOIN pg_namespace n ON n.nspname = pt.schemaname
    JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = pt.tablename
   WHERE p.pubname = 'supabase_realtime' AND n.nspname NOT IN ('realtime', 'pg_catalog', 'information_schema')
   GROUP BY c.oid
$$;

-- Whether a table is published: by itself, through the partitioned table it belongs to,
-- through its schema or as one of all tables.
CREATE OR REPLACE FUNCTION realtime.is_published(rel oid) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (
    SELECT 1 FROM pg_publication p
     WHERE p.pubname = 'supabase_realtime'
       AND (p.puballtables
            OR EXISTS (SELECT 1 FROM pg_publication_rel r
                        WHERE r.prpubid = p.oid
                          AND (r.prrelid = $1 OR r.prrelid IN (SELECT relid FROM pg_partition_ancestors($1))))
            OR EXISTS (SELECT 1 FROM pg_publication_namespace pn JOIN pg_class c ON c.relnamespace = pn.pnnspid
                        WHERE pn.pnpubid = p.oid
                          AND (c.oid = $1 OR c.oid IN (SELECT relid FROM pg_partition_ancestors($1))))))
     AND (SELECT c.relnamespace::regnamespace::text FROM pg_class c WHERE c.oid = $1)
         NOT IN ('realtime', 'pg_catalog', 'information_schema')
$$;

-- Creates, changes or drops each table's change trigger so that exactly the published tables
-- announce exactly the published events. CREATE OR REPLACE and DROP ... IF EXISTS let two
-- sessions do this at once.
CREATE OR REPLACE FUNCTION realtime.sync_publication() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  t record;
  events text[];
BEGIN
  FOR t IN
    SELECT coalesce(w.rel, h.tgrelid) AS rel, w.on_insert, w.on_update, w.on_delete, h.tgtype
      FROM realtime.published_tables() w
      FULL JOIN (SELECT tgrelid, tgtype FROM pg_trigger
                  WHERE tgname = 'zentu_realtime_changes' AND tgparentid = 0) h ON h.tgrelid = w.rel
  LOOP
    events := array_remove(ARRAY[CASE WHEN t.on_insert THEN 'INSERT' END,
                                 CASE WHEN t.on_update THEN 'UPDATE' END,
                                 CASE WHEN t.on_delete THEN 'DELETE' END], NULL);
    BEGIN
      IF cardinality(events) = 0 THEN
        IF t.tgtype IS NOT NULL THEN
          EXECUTE format('DROP TRIGGER IF EXISTS zentu_realtime_changes ON %s', t.rel::regclass);
        END IF;
      -- tgtype bits: 1 row, 4 insert, 8 delete, 16 update (an after trigger has no 2).
      ELSIF t.tgtype IS DISTINCT FROM (1 | CASE WHEN t.on_insert THEN 4 ELSE 0 END
                                         | CASE WHEN t.on_delete THEN 8 ELSE 0 END
                                         | CASE WHEN t.on_update THEN 16 ELSE 0 END) THEN
        EXECUTE format('CREATE OR REPLACE TRIGGER zentu_realtime_changes AFTER %s ON %s '
                       'FOR EACH ROW EXECUTE FUNCTION realtime.notify_change()',
                       array_to_string(events, ' OR '), t.rel::regclass);
      END IF;
    EXCEPTION WHEN OTHERS THEN
      -- A table another session dropped meanwhile needs nothing.
      IF EXISTS (SELECT 1 FROM pg_class WHERE oid = t.rel) THEN
        RAISE;
      END IF;
    END;
  END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION realtime.on_publication_ddl() RETURNS event_trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  -- A new or altered table can only join the publication by itself when the publication
  -- covers all tables or whole schemas; otherwise nothing can have changed.
  IF tg_tag NOT LIKE '%PUBLICATION'
     AND NOT EXISTS (SELECT 1 FROM pg_publication p WHERE p.pubname = 'supabase_realtime'
                       AND (p.puballtables OR EXISTS (SELECT 1 FROM pg_publication_namespace pn
                                                       WHERE pn.pnpubid = p.oid))) THEN
    RETURN;
  END IF;
  PERFORM realtime.sync_publication();
END
$$;

DO $$
BEGIN
  IF (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
    DROP EVENT TRIGGER IF EXISTS zentu_realtime_publication;
    CREATE EVENT TRIGGER zentu_realtime_publication ON ddl_command_end
      WHEN TAG IN ('CREATE PUBLICATION', 'ALTER PUBLICATION', 'DROP PUBLICATION',
                   'CREATE TABLE', 'CREATE TABLE AS', 'SELECT INTO', 'ALTER TABLE')
      EXECUTE FUNCTION realtime.on_publication_ddl();
  ELSE
    RAISE NOTICE 'not a superuser: tables added to supabase_realtime announce their changes after the server restarts';
  END IF;
END
$$;

-- The tables that the trigger published until now join the publication.
DO $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT tgrelid::regclass AS rel FROM pg_trigger
            WHERE tgname = 'zentu_realtime_changes' AND tgparentid = 0 AND NOT realtime.is_published(tgrelid)
  LOOP
    EXECUTE format('ALTER PUBLICATION supabase_realtime ADD TABLE %s', t.rel);
  END LOOP;
  PERFORM realtime.sync_publication();
END
$$;

-- Migrations written before the publication call these; they now say the same thing with it.
CREATE OR REPLACE FUNCTION realtime.publish(tbl regclass) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT realtime.is_published(tbl) THEN
    EXECUTE format('ALTER PUBLICATION supabase_realtime ADD TABLE %s', tbl);
  END IF;
  PERFORM realtime.sync_publication();
END
$$;

CREATE OR REPLACE FUNCTION realtime.unpublish(tbl regclass) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_publication_rel r JOIN pg_publication p ON p.oid = r.prpubid
              WHERE p.pubname = 'supabase_realtime' AND r.prrelid = tbl) THEN
    EXECUTE format('ALTER PUBLICATION supabase_realtime DROP TABLE %s', tbl);
  END IF;
  PERFORM realtime.sync_publication();
END
$$;

REVOKE ALL ON FUNCTION realtime.publish(regclass), realtime.unpublish(regclass), realtime.sync_publication(),
  realtime.published_tables() FROM PUBLIC;
