-- Realtime: change announcements, who may hear them, broadcast and presence topics.

-- Who may join which realtime channel, decided against the claims of the token the client
-- joined with. The server asks these functions at join time, on every new access token and
-- now and then while a channel stays joined. Each answers NULL when allowed, else the reason.
-- The business tables come from later migrations, so they are looked up when a check runs.

-- Which subscribers may see a table change, decided the way a SELECT of that row would decide
-- it: the server asks once for a burst of changes of one table (realtime.judge_changes), and
-- the database takes on each distinct token's role and claims and tests the changed rows with
-- the table's own row policies and column rights. Subscriptions are checked when they are made
-- (realtime.check_subscription): the table is published, the role may read it, the filter's
-- columns exist and may be read, and its values fit the columns' types.
--
-- A filter reaches these functions as a JSON array of conditions (all must hold):
--   {"column": "business_id", "op": "eq", "not": false, "value": "..."}
--   {"column": "status", "op": "in", "not": false, "values": ["a", "b"]}
-- with op one of eq, neq, lt, lte, gt, gte, in, like, ilike, is (value null, true, false or
-- unknown) and isdistinct. Values are always bound parameters cast to the column's type.
--
-- These functions switch roles, so they run as the server's own database user and are not
-- for the API roles.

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

-- The shape as this session last read it, read again once any DDL command has run since (it
-- moves realtime.shape_version): reading the catalogue for every changed row cost more than the
-- rest of the shaping. Where no event trigger moves it (0) nothing is kept.
CREATE OR REPLACE FUNCTION realtime.kept_table_shape(rel oid) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  version bigint := (SELECT last_value FROM realtime.shape_version);
  setting text := 'zentu_realtime.shape_' || rel;
  kept text;
  shape jsonb;
BEGIN
  IF version = 0 THEN
    RETURN realtime.table_shape(rel);
  END IF;
  kept := current_setting(setting, true);
  IF starts_with(kept, version || ' ') THEN
    RETURN substr(kept, length(version::text) + 2)::jsonb;
  END IF;
  shape := realtime.table_shape(rel);
  PERFORM set_config(setting, version || ' ' || shape::text, false);
  RETURN shape;
END
$$;

CREATE OR REPLACE FUNCTION realtime.on_shape_ddl() RETURNS event_trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM nextval('realtime.shape_version');
END
$$;

-- Row changes are read from the database's log by the server (a logical replication slot of
-- each server process, decoded by pgoutput), with each column as the database's text. These
-- make of them what subscribers are sent, as the change trigger of earlier releases did inside
-- the writing transaction: the table's columns and key, and each row as to_jsonb writes it.

-- A row of `rel` from the text of its columns ({column: text or null}): each value read by its
-- column's own type, so the row reads exactly as to_jsonb of the stored row. The text of a JSON
-- column is JSON already. A column the text lacks (a stored value an update left alone and the
-- log did not repeat) reads as null.
CREATE OR REPLACE FUNCTION realtime.row_from_text(rel oid, texts jsonb) RETURNS jsonb
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  fields jsonb;
  row_json jsonb;
BEGIN
  IF jsonb_typeof(texts) IS DISTINCT FROM 'object' THEN
    RETURN NULL;
  END IF;
  SELECT texts || coalesce(jsonb_object_agg(a.attname, (texts ->> a.attname)::jsonb), '{}') INTO fields
    FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
   WHERE a.attrelid = rel AND a.attnum > 0 AND NOT a.attisdropped AND texts ->> a.attname IS NOT NULL
     AND (CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END) IN ('json'::regtype, 'jsonb'::regtype);
  EXECUTE format('SELECT to_jsonb(jsonb_populate_record(NULL::%s, $1))', rel::regclass) INTO row_json USING fields;
  RETURN row_json;
END
$$;

-- Waits until the transactions `xids` (their 32-bit ids, as the log gives them) count as ended
-- for a snapshot taken now, for five seconds at most. The log hands a transaction on once its
-- commit is written, a moment before the database takes it off the running ones: a snapshot
-- taken in that moment does not see it, and would read a table's columns as they were before
-- DDL of the same transaction.
CREATE OR REPLACE FUNCTION realtime.await_transactions(xids bigint[]) RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  xid bigint;
  snap pg_snapshot;
  oldest bigint;
  ahead bigint;
  full_id bigint;
  deadline timestamptz := clock_timestamp() + interval '5 seconds';
BEGIN
  FOREACH xid IN ARRAY coalesce(xids, '{}') LOOP
    LOOP
      -- Each expression of this volatile function takes a fresh snapshot. The full id is the
      -- one nearest the oldest transaction still running, as the database compares ids: at
      -- most 2^31 after it (still running, or ended since), else before it (long ended).
      snap := pg_current_snapshot();
      oldest := pg_snapshot_xmin(snap)::text::bigint;
      ahead := ((xid - (oldest & 4294967295)) % 4294967296 + 4294967296) % 4294967296;
      full_id := CASE WHEN ahead < 2147483648 THEN oldest + ahead ELSE oldest - (4294967296 - ahead) END;
      EXIT WHEN full_id < oldest OR pg_visible_in_snapshot(full_id::text::xid8, snap) OR clock_timestamp() >= deadline;
      PERFORM pg_sleep(0.001);
    END LOOP;
  END LOOP;
END
$$;

-- The changes as subscribers are sent them, in the order given. `raws` is
-- [{"relid", "schema", "table", "type", "commit_timestamp", "xid", "record", "old_record"}, ...]
-- as the server read them from the log; their transactions are waited for first. A change of a
-- table dropped since is left out; so is one whose text no longer reads as its columns (their
-- types changed since), and that is said in the log.
CREATE OR REPLACE FUNCTION realtime.shape_changes(raws jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  raw jsonb;
  rel oid;
  shaped jsonb[] := '{}';
BEGIN
  PERFORM realtime.await_transactions(
    ARRAY(SELECT DISTINCT (r ->> 'xid')::bigint FROM jsonb_array_elements(raws) AS r WHERE r ? 'xid'));
  FOR raw IN SELECT r FROM jsonb_array_elements(raws) AS r LOOP
    rel := (raw ->> 'relid')::oid;
    CONTINUE WHEN NOT EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = rel);
    BEGIN
      shaped := shaped || (realtime.kept_table_shape(rel) || jsonb_build_object(
        'schema', raw -> 'schema',
        'table', raw -> 'table',
        'type', raw -> 'type',
        'commit_timestamp', raw -> 'commit_timestamp',
        'record', realtime.row_from_text(rel, raw -> 'record'),
        'old_record', realtime.row_from_text(rel, raw -> 'old_record')));
    EXCEPTION WHEN OTHERS THEN
      RAISE WARNING 'realtime: a change of % could not be read: %', rel::regclass, SQLERRM;
    END;
  END LOOP;
  RETURN to_jsonb(shaped);
END
$$;

-- Whether a table is published: by itself, through the partitioned table it belongs to,
-- through its schema or as one of all tables.
-- This and readable_columns are PL/pgSQL so that a session plans them once: every judging asks
-- them, and as SQL functions with their own settings they were planned again each time.
CREATE OR REPLACE FUNCTION realtime.is_published(rel oid) RETURNS boolean
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  RETURN EXISTS (
    SELECT 1 FROM pg_publication p
     WHERE p.pubname = 'supabase_realtime'
       AND (p.puballtables
            OR EXISTS (SELECT 1 FROM pg_publication_rel r
                        WHERE r.prpubid = p.oid
                          AND (r.prrelid = rel OR r.prrelid IN (SELECT relid FROM pg_partition_ancestors(rel))))
            OR EXISTS (SELECT 1 FROM pg_publication_namespace pn JOIN pg_class c ON c.relnamespace = pn.pnnspid
                        WHERE pn.pnpubid = p.oid
                          AND (c.oid = rel OR c.oid IN (SELECT relid FROM pg_partition_ancestors(rel))))))
     AND (SELECT c.relnamespace::regnamespace::text FROM pg_class c WHERE c.oid = rel)
         NOT IN ('realtime', 'pg_catalog', 'information_schema');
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

-- Who may join which realtime channel, decided against the claims of the token the client
-- joined with. The server asks these functions at join time, on every new access token and
-- now and then while a channel stays joined. Each answers NULL when allowed, else the reason.
-- The business tables come from later migrations, so they are looked up when a check runs.
CREATE OR REPLACE FUNCTION realtime.uuid_or_null(value text) RETURNS uuid
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN value ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
              THEN value::uuid END
$$;

-- The published tables (leaf tables as the publication lists them). Which events of them are
-- published the log decoder itself follows. Its result had the events too while triggers sent
-- the changes: a function cannot be replaced with another result, so it is dropped first.
DROP FUNCTION IF EXISTS realtime.published_tables();
CREATE FUNCTION realtime.published_tables() RETURNS TABLE (rel oid)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT DISTINCT c.oid
    FROM pg_publication p
    JOIN pg_publication_tables pt ON pt.pubname = p.pubname
    JOIN pg_namespace n ON n.nspname = pt.schemaname
    JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = pt.tablename
   WHERE p.pubname = 'supabase_realtime' AND n.nspname NOT IN ('realtime', 'pg_catalog', 'information_schema')
$$;

-- Makes every published table log the whole old row of an update or delete: subscribers'
-- filters, the row policies and the old record they are sent read all its columns. ALTER TABLE
-- only where it is not so yet, and a table another session dropped meanwhile needs nothing.
CREATE OR REPLACE FUNCTION realtime.sync_publication() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT w.rel FROM realtime.published_tables() w JOIN pg_class c ON c.oid = w.rel
            WHERE c.relreplident <> 'f' LOOP
    BEGIN
      EXECUTE format('ALTER TABLE %s REPLICA IDENTITY FULL', t.rel::regclass);
    EXCEPTION WHEN OTHERS THEN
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

-- Which subscribers may see a table change, decided the way a SELECT of that row would decide
-- it: the server asks once for a burst of changes of one table (realtime.judge_changes), and
-- the database takes on each distinct token's role and claims and tests the changed rows with
-- the table's own row policies and column rights. Subscriptions are checked when they are made
-- (realtime.check_subscription): the table is published, the role may read it, the filter's
-- columns exist and may be read, and its values fit the columns' types.
--
-- A filter reaches these functions as a JSON array of conditions (all must hold):
--   {"column": "business_id", "op": "eq", "not": false, "value": "..."}
--   {"column": "status", "op": "in", "not": false, "values": ["a", "b"]}
-- with op one of eq, neq, lt, lte, gt, gte, in, like, ilike, is (value null, true, false or
-- unknown) and isdistinct. Values are always bound parameters cast to the column's type.
--
-- These functions switch roles, so they run as the server's own database user and are not
-- for the API roles.

-- The API role a token's claims speak for; NULL for any other (never switch to another role).
CREATE OR REPLACE FUNCTION realtime.api_role(claims jsonb) RETURNS name
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN claims ->> 'role' IN ('anon', 'authenticated', 'service_role') THEN (claims ->> 'role')::name END
$$;

-- The columns `role` may read, limited to those the publication publishes when it lists
-- columns, in table order.
CREATE OR REPLACE FUNCTION realtime.readable_columns(rel oid, role name) RETURNS text[]
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  RETURN (
    WITH listed AS (
      SELECT r.prattrs::int2[] AS attnums
        FROM pg_publication_rel r JOIN pg_publication p ON p.oid = r.prpubid
       WHERE p.pubname = 'supabase_realtime' AND r.prrelid = rel AND r.prattrs IS NOT NULL)
    SELECT coalesce(array_agg(a.attname::text ORDER BY a.attnum), '{}')
      FROM pg_attribute a
     WHERE a.attrelid = rel AND a.attnum > 0 AND NOT a.attisdropped
       AND has_column_privilege(role, rel, a.attnum, 'SELECT')
       AND (NOT EXISTS (SELECT 1 FROM listed) OR EXISTS (SELECT 1 FROM listed WHERE a.attnum = ANY (attnums))));
END
$$;

-- The condition as SQL over the row `r` (a record of the table) and the conditions array $2,
-- where it is element `slot`. Raises when the column or the operator does not exist.
CREATE OR REPLACE FUNCTION realtime.condition_sql(rel oid, cond jsonb, slot integer) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  col text := cond ->> 'column';
  typ text;
  op text := cond ->> 'op';
  val text := format('(($2 -> %s ->> ''value'')::%s)', slot, '%s');
  expr text;
BEGIN
  SELECT format_type(a.atttypid, a.atttypmod) INTO typ
    FROM pg_attribute a WHERE a.attrelid = rel AND a.attname = col AND a.attnum > 0 AND NOT a.attisdropped;
  IF typ IS NULL THEN
    RAISE EXCEPTION 'column "%" does not exist', col USING ERRCODE = '42703';
  END IF;
  val := format(val, typ);
  expr := CASE op
    WHEN 'eq' THEN format('r.%I = %s', col, val)
    WHEN 'neq' THEN format('r.%I <> %s', col, val)
    WHEN 'lt' THEN format('r.%I < %s', col, val)
    WHEN 'lte' THEN format('r.%I <= %s', col, val)
    WHEN 'gt' THEN format('r.%I > %s', col, val)
    WHEN 'gte' THEN format('r.%I >= %s', col, val)
    WHEN 'isdistinct' THEN format('r.%I IS DISTINCT FROM %s', col, val)
    WHEN 'in' THEN format('r.%I = ANY (ARRAY(SELECT jsonb_array_elements_text($2 -> %s -> ''values''))::%s[])',
                          col, slot, typ)
    WHEN 'like' THEN format('r.%I::text LIKE ($2 -> %s ->> ''value'')', col, slot)
    WHEN 'ilike' THEN format('r.%I::text ILIKE ($2 -> %s ->> ''value'')', col, slot)
    WHEN 'is' THEN CASE lower(cond ->> 'value')
                     WHEN 'null' THEN format('r.%I IS NULL', col)
                     WHEN 'true' THEN format('r.%I IS TRUE', col)
                     WHEN 'false' THEN format('r.%I IS FALSE', col)
                     WHEN 'unknown' THEN format('r.%I IS UNKNOWN', col)
                   END
  END;
  IF expr IS NULL THEN
    RAISE EXCEPTION 'filter operator "%" on "%" is not supported', op, col USING ERRCODE = '22023';
  END IF;
  IF (cond ->> 'not')::boolean THEN
    RETURN format('coalesce(NOT (%s), false)', expr);
  END IF;
  RETURN format('coalesce((%s), false)', expr);
END
$$;

-- Whether `row` (a row of the table as JSON) meets each condition, in order. A condition that
-- cannot be evaluated (a column changed since the subscription was made) is not met; it
-- never spoils the others.
CREATE OR REPLACE FUNCTION realtime.conditions_met(rel oid, row_data jsonb, conds jsonb) RETURNS boolean[]
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  parts text[] := '{}';
  met boolean[];
  one boolean;
  source text := format('FROM jsonb_populate_record(NULL::%s, $1) AS r', rel::regclass);
BEGIN
  IF conds IS NULL OR jsonb_array_length(conds) = 0 THEN
    RETURN '{}';
  END IF;
  BEGIN
    FOR i IN 0 .. jsonb_array_length(conds) - 1 LOOP
      parts := parts || realtime.condition_sql(rel, conds -> i, i);
    END LOOP;
    EXECUTE format('SELECT ARRAY[%s]::boolean[] %s', array_to_string(parts, ', '), source)
      INTO met USING row_data, conds;
    RETURN met;
  EXCEPTION WHEN OTHERS THEN
    met := '{}';
  END;
  FOR i IN 0 .. jsonb_array_length(conds) - 1 LOOP
    BEGIN
      EXECUTE format('SELECT %s %s', realtime.condition_sql(rel, conds -> i, i), source) INTO one USING row_data, conds;
    EXCEPTION WHEN OTHERS THEN
      one := false;
    END;
    met := met || coalesce(one, false);
  END LOOP;
  RETURN met;
END
$$;

-- The condition under which `role` may read a row of the table, as SQL over the table's own
-- columns (the row policies for SELECT that apply to the role, combined as PostgreSQL
-- combines them): 'true' when row security does not limit the role, NULL when no row is
-- readable. Deparsed under this function's search path, so the names are qualified.
CREATE OR REPLACE FUNCTION realtime.read_policy_sql(rel oid, role name) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  secured boolean;
  forced boolean;
  owner oid;
  permissive text;
  restrictive text;
BEGIN
  SELECT c.relrowsecurity, c.relforcerowsecurity, c.relowner INTO secured, forced, owner
    FROM pg_class c WHERE c.oid = rel;
  IF NOT secured OR (SELECT r.rolbypassrls FROM pg_roles r WHERE r.rolname = role)
     OR ((SELECT r.oid FROM pg_roles r WHERE r.rolname = role) = owner AND NOT forced) THEN
    RETURN 'true';
  END IF;
  SELECT string_agg('(' || pg_get_expr(p.polqual, p.polrelid) || ')', ' OR ') FILTER (WHERE p.polpermissive),
         string_agg('(' || pg_get_expr(p.polqual, p.polrelid) || ')', ' AND ') FILTER (WHERE NOT p.polpermissive)
    INTO permissive, restrictive
    FROM pg_policy p
   WHERE p.polrelid = rel AND p.polcmd IN ('r', '*') AND p.polqual IS NOT NULL
     AND EXISTS (SELECT 1 FROM unnest(p.polroles) pr WHERE pr = 0 OR pg_has_role(role, pr, 'MEMBER'));
  IF permissive IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN '(' || permissive || ')' || coalesce(' AND ' || restrictive, '');
END
$$;

-- The function of this session that tests the subscribers of one role, one after another, with
-- the read condition `policy` on rows of `rel` (made the first time it is asked for). Its test
-- is a statement PL/pgSQL plans once for the session, where a statement run with EXECUTE for
-- each subscriber was parsed and looked up again every time. A kept plan does not follow DDL on
-- the row type it reads the rows as (after a dropped column it fails on every run), so the
-- function is named by the table's row layout too, and one of an earlier layout is dropped
-- when the next is made. It lives in the session's own temporary schema, which no request can
-- name. Called with (claims_list, wanted, members, rows, role), it answers as judge_rows does
-- for the claims indexes in `members`. The rows are read into the table's row type once for all
-- the subscribers (the policy's columns named as the table's, so the layout holds their names
-- too): reading them again for each one cost a seventh of a judging on a table as wide as the
-- invoices.
CREATE OR REPLACE FUNCTION realtime.judge_function(rel oid, policy text, layout text) RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  family text := 'zentu_judge_' || md5(rel::text || ':' || policy) || '_';   -- within 63 bytes
  name text := family || layout;
  stale record;
BEGIN
  IF EXISTS (SELECT 1 FROM pg_proc p WHERE p.pronamespace = pg_my_temp_schema() AND p.proname = name) THEN
    RETURN name;
  END IF;
  FOR stale IN SELECT p.oid FROM pg_proc p
                WHERE p.pronamespace = pg_my_temp_schema() AND starts_with(p.proname, family) LOOP
    EXECUTE format('DROP FUNCTION %s', stale.oid::regprocedure);
  END LOOP;
  EXECUTE format(
    'CREATE FUNCTION pg_temp.%I(claims_list jsonb, wanted jsonb, members integer[], rows jsonb, sub_role text)'
    ' RETURNS jsonb LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp SET plan_cache_mode = force_generic_plan AS %L',
    name, format($body$
DECLARE
  idx integer;
  visible integer[];
  keys text[] := '{}';
  answers jsonb[] := '{}';
  zentu_slots integer[];
  zentu_records %1$s[];
BEGIN
  PERFORM set_config('role', sub_role, true);
  -- The rows these subscribers ask about, read into the table's row type once for them all.
  SELECT coalesce(array_agg((e.zentu_entry ->> 0)::integer ORDER BY e.zentu_n), '{}'),
         coalesce(array_agg(jsonb_populate_record(NULL::%1$s, e.zentu_entry -> 1) ORDER BY e.zentu_n), '{}')
    INTO zentu_slots, zentu_records
    FROM jsonb_array_elements(rows) WITH ORDINALITY AS e(zentu_entry, zentu_n)
   WHERE (e.zentu_entry ->> 0)::integer IN (SELECT jsonb_array_elements_text(wanted -> m::text)::integer
                                              FROM unnest(members) AS m);
  FOREACH idx IN ARRAY members LOOP
    PERFORM set_config('request.jwt.claims', (claims_list -> idx)::text, true);
    SELECT coalesce(array_agg(zentu_slots[%2$I.zentu_n]), '{}') INTO visible
      FROM unnest(zentu_records) WITH ORDINALITY AS %2$I(%4$szentu_n)
     WHERE zentu_slots[%2$I.zentu_n] = ANY (translate(wanted ->> idx::text, '[]', '{}')::integer[]) AND (%3$s);
    keys := keys || idx::text;
    answers := answers || to_jsonb(visible);
  END LOOP;
  PERFORM set_config('role', 'none', true);
  RETURN (SELECT coalesce(jsonb_object_agg(u.k, u.a), '{}') FROM unnest(keys, answers) AS u(k, a));
END
$body$, rel::regclass, (SELECT c.relname FROM pg_class c WHERE c.oid = rel), policy,
  (SELECT coalesce(string_agg(quote_ident(a.attname) || ', ', '' ORDER BY a.attnum), '')
     FROM pg_attribute a WHERE a.attrelid = rel AND a.attnum > 0 AND NOT a.attisdropped)));
  RETURN name;
END
$$;

-- Which rows each subscriber could select now. `wanted` maps claims indexes (whose role has a
-- condition) to the slots of `rows` ([[slot, row], ...]) to test for them; answers, per claims
-- index, the slots it may see, tested as that subscriber (its role and claims) with the read
-- condition of its role from `policies`. All the rows of a burst are tested in one statement
-- per subscriber, so a burst of changes costs each subscriber one test, not one per change; the
-- subscribers of one role are tested by that role's judge_function. `careful` tests each
-- subscriber apart, so one whose claims break a policy sees nothing and spoils nothing for the
-- others, and a row whose test fails is withheld alone.
CREATE OR REPLACE FUNCTION realtime.judge_rows(rel oid, policies jsonb, claims_list jsonb, wanted jsonb,
                                               rows jsonb, careful boolean) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  layout text := (SELECT left(md5(string_agg(a.attnum || ':' || a.attname || ':' || a.atttypid || ':' || a.atttypmod || ':' || a.attisdropped,
                                             ',' ORDER BY a.attnum)), 16)
                    FROM pg_attribute a WHERE a.attrelid = rel AND a.attnum > 0);
  sub_role name;
  members integer[];
  test text;     -- calls the role's judge function
  idx integer;
  slot integer;
  answer jsonb;
  alone jsonb;
  seen jsonb := '{}';
BEGIN
  FOR sub_role, members IN
      SELECT realtime.api_role(claims_list -> (k::integer)), array_agg(k::integer ORDER BY k::integer)
        FROM jsonb_object_keys(wanted) k GROUP BY 1 LOOP
    test := format('SELECT pg_temp.%I($1, $2, $3, $4, $5)', realtime.judge_function(rel, policies ->> sub_role, layout));
    IF NOT careful THEN
      EXECUTE test INTO answer USING claims_list, wanted, members, rows, sub_role;
      seen := seen || answer;
      CONTINUE;
    END IF;
    FOREACH idx IN ARRAY members LOOP
      BEGIN
        EXECUTE test INTO answer USING claims_list, wanted, ARRAY[idx], rows, sub_role;
      EXCEPTION WHEN OTHERS THEN
        -- A row the policy cannot judge (it raises) must not hide the others of the burst:
        -- each row is tested alone, and only the failing ones are withheld.
        answer := jsonb_build_object(idx, '[]'::jsonb);
        FOR slot IN SELECT jsonb_array_elements_text(wanted -> idx::text)::integer LOOP
          BEGIN
            EXECUTE test INTO alone
              USING claims_list, jsonb_build_object(idx, jsonb_build_array(slot)), ARRAY[idx], rows, sub_role;
            answer := jsonb_build_object(idx, (answer -> idx::text) || (alone -> idx::text));
          EXCEPTION WHEN OTHERS THEN
            RAISE WARNING 'realtime: row policy of % failed for a subscriber: %', rel::regclass, SQLERRM;
          END;
        END LOOP;
      END;
      seen := seen || answer;
    END LOOP;
  END LOOP;
  PERFORM set_config('role', 'none', true);
  RETURN seen;
END
$$;

-- The subscriptions that may see each of several changes of one table. `changes` is
-- [change, ...] as realtime.shape_changes made them; `claims_list` holds each distinct token's claims once;
-- `subscriptions` is [{"id", "claims" (index into claims_list), "filters"}].
-- Answers {"visible": [[[slot, ...], [id, ...]], ...], "columns": {role: [readable column, ...]}}:
-- the subscriptions grouped by the rows they may see, where slot 2i is the record of change i
-- and 2i + 1 its old record. A row is visible to a subscription when it meets the filter and
-- the subscriber could select it now; the columns are those the subscriber's role may select.
-- Subscribers that share their claims are tested once, and each of them once for all the
-- changes. Which of the changes a subscription asked about is the caller's to know.
CREATE OR REPLACE FUNCTION realtime.judge_changes(changes jsonb, claims_list jsonb, subscriptions jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  first jsonb := changes -> 0;
  rel oid;
  rows jsonb;             -- [[slot, row], ...]
  role_columns jsonb := '{}';
  policies jsonb := '{}';
  sub_ids jsonb[];        -- the subscriptions that may be judged, as columns
  sub_claims integer[];
  sub_filters jsonb[];
  sub_roles name[];
  filter_lists jsonb[];   -- their distinct filter lists
  conds jsonb;
  cond_keys text[];
  met jsonb := '{}';      -- slot -> [condition met, ...] in the order of cond_keys
  passes jsonb;           -- filter list -> the slots it lets through
  wanted jsonb;           -- claims index -> the slots to test for it
  seen jsonb;             -- claims index -> the slots it may see
  sub_role name;
  entry record;
BEGIN
  SELECT c.oid INTO rel
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = first ->> 'schema' AND c.relname = first ->> 'table';
  IF rel IS NULL OR NOT realtime.is_published(rel) THEN
    RETURN jsonb_build_object('visible', '[]'::jsonb, 'columns', '{}'::jsonb);
  END IF;
  IF EXISTS (SELECT 1 FROM jsonb_array_elements(changes) ch
              WHERE ch ->> 'schema' IS DISTINCT FROM first ->> 'schema'
                 OR ch ->> 'table' IS DISTINCT FROM first ->> 'table') THEN
    RAISE EXCEPTION 'the changes judged together must be of one table' USING ERRCODE = '22023';
  END IF;

  SELECT coalesce(jsonb_agg(jsonb_build_array(s.slot, s.row) ORDER BY s.slot), '[]') INTO rows
    FROM (SELECT 2 * (x.i - 1)::integer AS slot, x.ch -> 'record' AS row
            FROM jsonb_array_elements(changes) WITH ORDINALITY AS x(ch, i)
          UNION ALL
          SELECT 2 * (x.i - 1)::integer + 1, x.ch -> 'old_record'
            FROM jsonb_array_elements(changes) WITH ORDINALITY AS x(ch, i)) s
   WHERE jsonb_typeof(s.row) = 'object';

  -- Per role (there are three): the columns it may read and its read condition.
  FOR sub_role IN SELECT DISTINCT realtime.api_role(c) FROM jsonb_array_elements(claims_list) c LOOP
    CONTINUE WHEN sub_role IS NULL;
    role_columns := role_columns || jsonb_build_object(sub_role, to_jsonb(realtime.readable_columns(rel, sub_role)));
    policies := policies || jsonb_build_object(sub_role, realtime.read_policy_sql(rel, sub_role));
  END LOOP;

  -- A subscriber whose role can read nothing of the table drops out before any filter runs,
  -- and so does a filter on a column the role may not read. Asked once for each distinct role
  -- and filter list, not once a subscription: a thousand members share one filter. The
  -- subscriptions left are kept as columns (id, claims index, filter list, role).
  WITH subs AS (
         SELECT x.s -> 'id' AS id, (x.s ->> 'claims')::int AS ci, coalesce(x.s -> 'filters', '[]') AS fl,
                realtime.api_role(claims_list -> ((x.s ->> 'claims')::int)) AS r
           FROM jsonb_array_elements(subscriptions) AS x(s)),
       allowed AS (
         SELECT d.r, d.fl FROM (SELECT DISTINCT subs.r, subs.fl FROM subs WHERE subs.r IS NOT NULL) d
          WHERE jsonb_array_length(role_columns -> d.r) > 0 AND policies ->> d.r IS NOT NULL
            AND NOT EXISTS (SELECT 1 FROM jsonb_array_elements(d.fl) f
                             WHERE NOT (role_columns -> d.r) ? (f ->> 'column')))
  SELECT coalesce(array_agg(subs.id), '{}'), coalesce(array_agg(subs.ci), '{}'),
         coalesce(array_agg(subs.fl), '{}'), coalesce(array_agg(subs.r), '{}')
    INTO sub_ids, sub_claims, sub_filters, sub_roles
    FROM subs JOIN allowed ON allowed.r = subs.r AND allowed.fl = subs.fl;
  SELECT coalesce(array_agg(DISTINCT fl), '{}') INTO filter_lists FROM unnest(sub_filters) fl;

  -- Each distinct condition is evaluated once for all subscriptions, on each row.
  SELECT coalesce(jsonb_agg(f ORDER BY f::text), '[]'), coalesce(array_agg(f::text ORDER BY f::text), '{}')
    INTO conds, cond_keys
    FROM (SELECT DISTINCT f FROM unnest(filter_lists) fl, jsonb_array_elements(fl) f) d;
  FOR entry IN SELECT r ->> 0 AS slot, r -> 1 AS row FROM jsonb_array_elements(rows) r LOOP
    met := met || jsonb_build_object(entry.slot, to_jsonb(realtime.conditions_met(rel, entry.row, conds)));
  END LOOP;

  -- Each distinct filter once: the rows it lets through.
  SELECT coalesce(jsonb_object_agg(d.filters::text, (
           SELECT coalesce(jsonb_agg((r ->> 0)::integer), '[]')
             FROM jsonb_array_elements(rows) r
            WHERE coalesce((SELECT bool_and((met -> (r ->> 0) ->> (array_position(cond_keys, c::text) - 1))::boolean)
                              FROM jsonb_array_elements(d.filters) c), true))), '{}')
    INTO passes
    FROM unnest(filter_lists) AS d(filters);

  -- Subscribers whose role reads every row need no test; the others are tested, each distinct
  -- claims once, as itself, on the rows their filters let through.
  SELECT coalesce(jsonb_object_agg(w.ci, w.slots), '{}') INTO wanted
    FROM (SELECT g.ci,
                 CASE WHEN cardinality(g.fls) = 1 THEN passes -> g.fls[1]::text
                      ELSE (SELECT coalesce(jsonb_agg(DISTINCT sl), '[]')
                              FROM unnest(g.fls) fl, jsonb_array_elements(passes -> fl::text) sl) END AS slots
            FROM (SELECT d.ci, array_agg(d.fl) AS fls
                    FROM (SELECT DISTINCT u.ci, u.fl FROM unnest(sub_claims, sub_filters, sub_roles) AS u(ci, fl, r)
                           WHERE policies ->> u.r <> 'true') d
                   GROUP BY d.ci) g) w
   WHERE jsonb_array_length(w.slots) > 0;
  BEGIN
    seen := realtime.judge_rows(rel, policies, claims_list, wanted, rows, false);
  EXCEPTION WHEN OTHERS THEN
    seen := realtime.judge_rows(rel, policies, claims_list, wanted, rows, true);
  END;

  RETURN jsonb_build_object('columns', role_columns, 'visible', (
    WITH subs AS (
           SELECT u.id, u.ci, u.r, passes -> u.fl::text AS p, u.fl::text AS fl_key
             FROM unnest(sub_ids, sub_claims, sub_filters, sub_roles) AS u(id, ci, fl, r)),
         -- What a token sees was tested on the rows its filters let through: with one filter
         -- among its subscriptions, that is what each of them sees.
         alone AS (SELECT ci, min(fl_key) = max(fl_key) AS one FROM subs GROUP BY ci),
         verdicts AS (
           SELECT subs.id,
                  CASE WHEN policies ->> subs.r = 'true' THEN subs.p
                       WHEN alone.one THEN coalesce(seen -> subs.ci::text, '[]')
                       ELSE (SELECT coalesce(jsonb_agg(v), '[]') FROM jsonb_array_elements(seen -> subs.ci::text) v
                              WHERE subs.p @> v)
                  END AS slots
             FROM subs JOIN alone USING (ci))
    SELECT coalesce(jsonb_agg(jsonb_build_array(g.slots, g.ids)), '[]')
      FROM (SELECT slots, jsonb_agg(id) AS ids FROM verdicts WHERE jsonb_array_length(slots) > 0 GROUP BY slots) g));
END
$$;

-- Readies this session to judge changes of a table for the role of `claims`: the judging
-- functions compiled, the role's judge function made and its test planned, on a row of nulls.
-- A fresh session's first judging took three times as long as its next, so the server asks this
-- of the connections it judges on when a table's first subscriber of a role joins. A policy that
-- raises or waits here costs nothing but the readying.
CREATE OR REPLACE FUNCTION realtime.prepare_judging(p_schema text, p_table text, claims jsonb, filters jsonb)
RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  blank jsonb := jsonb_build_array(jsonb_build_object('schema', p_schema, 'table', p_table, 'type', 'INSERT',
                                                      'record', '{}'::jsonb, 'old_record', NULL));
BEGIN
  -- Unfiltered, so that the row reaches the role's test; then with the subscriber's filter.
  PERFORM realtime.judge_changes(blank, jsonb_build_array(claims), '[{"id": 0, "claims": 0, "filters": []}]');
  PERFORM realtime.judge_changes(blank, jsonb_build_array(claims),
                                 jsonb_build_array(jsonb_build_object('id', 0, 'claims', 0, 'filters', filters)));
EXCEPTION WHEN OTHERS THEN
  NULL;
END
$$;

-- Whether these claims may subscribe to changes of `p_schema`.`p_table` (empty or "*" for
-- every published table of the schema; schema "*" for every schema) with the filter and the
-- selected columns (JSON array of names, empty for all). NULL when they may, else the reason.
CREATE OR REPLACE FUNCTION realtime.check_subscription(claims jsonb, p_schema text, p_table text, p_filters jsonb,
                                                       p_select jsonb) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  sub_role name := realtime.api_role(claims);
  rel oid;
  shown text := format('%s.%s', p_schema, p_table);
  readable text[];
  wanted text;
  parts text[] := '{}';
  whole_schema boolean := coalesce(p_table, '') IN ('', '*');
BEGIN
  p_filters := coalesce(p_filters, '[]');
  p_select := coalesce(p_select, '[]');
  IF sub_role IS NULL THEN
    RETURN 'the token names no sub_role that may subscribe';
  END IF;
  IF whole_schema OR p_schema = '*' THEN
    IF jsonb_array_length(p_filters) > 0 OR jsonb_array_length(p_select) > 0 THEN
      RETURN 'a filter or a column selection needs a table';
    END IF;
    IF p_schema <> '*' AND NOT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = p_schema) THEN
      RETURN format('schema %s does not exist', p_schema);
    END IF;
    IF p_schema = '*' AND NOT whole_schema THEN
      RETURN 'a table needs its schema';
    END IF;
    RETURN NULL;
  END IF;
  SELECT c.oid INTO rel FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = p_schema AND c.relname = p_table AND c.relkind IN ('r', 'p');
  IF rel IS NULL OR NOT realtime.is_published(rel) THEN
    RETURN format('Unable to subscribe to changes of %s: the table is not in the publication supabase_realtime', shown);
  END IF;
  IF NOT has_any_column_privilege(sub_role, rel, 'SELECT') THEN
    RETURN format('permission denied for table %s', shown);
  END IF;
  readable := realtime.readable_columns(rel, sub_role);
  FOR wanted IN SELECT f ->> 'column' FROM jsonb_array_elements(p_filters) f
                UNION ALL SELECT s FROM jsonb_array_elements_text(p_select) s LOOP
    IF wanted IS NULL OR NOT wanted = ANY (readable) THEN
      RETURN format('column %s of %s does not exist or may not be read', coalesce(wanted, '(none)'), shown);
    END IF;
  END LOOP;
  IF jsonb_array_length(p_filters) > 0 THEN
    -- The filter as it will run: its values must fit the columns' types.
    BEGIN
      FOR i IN 0 .. jsonb_array_length(p_filters) - 1 LOOP
        parts := parts || realtime.condition_sql(rel, p_filters -> i, i);
      END LOOP;
      EXECUTE format('SELECT ARRAY[%s] FROM jsonb_populate_record(NULL::%s, ''{}''::jsonb) AS r',
                     array_to_string(parts, ', '), rel::regclass) USING NULL::jsonb, p_filters;
    EXCEPTION WHEN OTHERS THEN
      RETURN format('invalid filter for %s: %s', shown, SQLERRM);
    END;
  END IF;
  RETURN NULL;
END
$$;

-- The topic being asked about, for policies.
CREATE OR REPLACE FUNCTION realtime.topic() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT nullif(current_setting('realtime.topic', true), '')
$$;

-- The rights each of several tokens holds on `p_topic` for a message of `p_event` (NULL when
-- none in particular). `p_checks` is [{"claims": {...}, "need": ["broadcast_read", ...]}] with
-- rights among broadcast_read, broadcast_write, presence_read and presence_write; answers, in
-- the same order, the array of those rights granted. A right is granted when the role, with
-- those claims, could SELECT (read) or INSERT (write) a message of that extension on the topic.
CREATE OR REPLACE FUNCTION realtime.topic_rights(p_topic text, p_event text, p_checks jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  answers jsonb := '[]';
  check_item jsonb;
  granted text[];
  sub_role name;
  ext text;
  probe uuid;
  readable boolean;
BEGIN
  FOR check_item IN SELECT value FROM jsonb_array_elements(p_checks) LOOP
    granted := '{}';
    sub_role := realtime.api_role(check_item -> 'claims');
    IF sub_role IS NOT NULL THEN
      BEGIN
        PERFORM set_config('realtime.topic', p_topic, true);
        PERFORM set_config('request.jwt.claims', (check_item -> 'claims')::text, true);
        FOREACH ext IN ARRAY ARRAY['broadcast', 'presence'] LOOP
          IF check_item -> 'need' ? (ext || '_read') THEN
            INSERT INTO realtime.messages (topic, extension, event, private)
            VALUES (p_topic, ext, p_event, true) RETURNING id INTO probe;
            PERFORM set_config('role', sub_role, true);
            SELECT EXISTS (SELECT 1 FROM realtime.messages m WHERE m.id = probe) INTO readable;
            PERFORM set_config('role', 'none', true);
            IF readable THEN
              granted := granted || (ext || '_read');
            END IF;
          END IF;
          IF check_item -> 'need' ? (ext || '_write') THEN
            BEGIN
              PERFORM set_config('role', sub_role, true);
              INSERT INTO realtime.messages (topic, extension, event, private) VALUES (p_topic, ext, p_event, true);
              PERFORM set_config('role', 'none', true);
              granted := granted || (ext || '_write');
            EXCEPTION WHEN OTHERS THEN
              NULL;   -- refused by a policy (or anything else): no right
            END;
          END IF;
        END LOOP;
        -- Undo every row written above (the rights found are kept in `granted`).
        RAISE EXCEPTION USING ERRCODE = 'ZR001', MESSAGE = 'rolled back';
      EXCEPTION
        WHEN SQLSTATE 'ZR001' THEN
          NULL;
        WHEN OTHERS THEN
          RAISE WARNING 'realtime: rights on topic % could not be decided: %', p_topic, SQLERRM;
          granted := '{}';
      END;
    END IF;
    answers := answers || jsonb_build_array(to_jsonb(granted));
  END LOOP;
  RETURN answers;
END
$$;

REVOKE ALL ON FUNCTION realtime.publish(regclass) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.published_tables() FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.sync_publication() FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.row_from_text(oid, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.shape_changes(jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.await_transactions(bigint[]) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.unpublish(regclass) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.judge_changes(jsonb, jsonb, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.check_subscription(jsonb, text, text, jsonb, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.condition_sql(oid, jsonb, integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.conditions_met(oid, jsonb, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.judge_rows(oid, jsonb, jsonb, jsonb, jsonb, boolean) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.prepare_judging(text, text, jsonb, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.judge_function(oid, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.read_policy_sql(oid, name) FROM PUBLIC;
REVOKE ALL ON FUNCTION realtime.readable_columns(oid, name) FROM PUBLIC;
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA realtime FROM PUBLIC;
GRANT EXECUTE ON FUNCTION realtime.topic() TO PUBLIC;
GRANT EXECUTE ON FUNCTION realtime.uuid_or_null(text) TO PUBLIC;
REVOKE ALL ON FUNCTION realtime.topic_rights(text, text, jsonb) FROM PUBLIC;

-- The team topic of a business, "business_<id>": its members (the owner among them) receive
-- and send on it, broadcasts and presence alike.
DROP POLICY IF EXISTS business_topic_receive ON realtime.messages;
CREATE POLICY business_topic_receive ON realtime.messages FOR SELECT TO authenticated
  USING (realtime.messages.extension IN ('broadcast', 'presence')
         AND (SELECT realtime.topic()) LIKE 'business\_%'
         AND realtime.uuid_or_null(substr((SELECT realtime.topic()), 10)) IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS business_topic_send ON realtime.messages;
CREATE POLICY business_topic_send ON realtime.messages FOR INSERT TO authenticated
  WITH CHECK (realtime.messages.extension IN ('broadcast', 'presence')
              AND (SELECT realtime.topic()) LIKE 'business\_%'
              AND realtime.uuid_or_null(substr((SELECT realtime.topic()), 10)) IN (SELECT public.member_business_ids()));

-- Makes a table that joins the publication log whole old rows after every statement that can
-- change it. Making an event trigger takes a superuser; without one the server does it when it
-- starts.
DO $$
BEGIN
  IF (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
    DROP EVENT TRIGGER IF EXISTS zentu_realtime_publication;
    CREATE EVENT TRIGGER zentu_realtime_publication ON ddl_command_end
      WHEN TAG IN ('CREATE PUBLICATION', 'ALTER PUBLICATION', 'DROP PUBLICATION',
                   'CREATE TABLE', 'CREATE TABLE AS', 'SELECT INTO', 'ALTER TABLE')
      EXECUTE FUNCTION realtime.on_publication_ddl();
    -- Always: also under session_replication_role = replica, or a kept shape would go stale.
    DROP EVENT TRIGGER IF EXISTS zentu_realtime_shapes;
    CREATE EVENT TRIGGER zentu_realtime_shapes ON ddl_command_end EXECUTE FUNCTION realtime.on_shape_ddl();
    ALTER EVENT TRIGGER zentu_realtime_shapes ENABLE ALWAYS;
    IF (SELECT last_value FROM realtime.shape_version) = 0 THEN
      PERFORM setval('realtime.shape_version', 1);
    END IF;
  ELSE
    RAISE NOTICE 'not a superuser: tables added to supabase_realtime log whole old rows after the server restarts';
    IF NOT EXISTS (SELECT 1 FROM pg_event_trigger WHERE evtname = 'zentu_realtime_shapes') THEN
      PERFORM setval('realtime.shape_version', 0);
    END IF;
  END IF;
END
$$;

SELECT realtime.sync_publication();
