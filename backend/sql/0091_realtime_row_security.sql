-- Which subscribers may see a table change, decided the way a SELECT of that row would decide
-- it: for each subscriber the server asks once per change (realtime.apply_rls), and the
-- database takes on the subscriber's role and claims and tests the changed row with the
-- table's own row policies and column rights. Subscriptions are checked when they are made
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
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  WITH listed AS (
    SELECT r.prattrs::int2[] AS attnums
      FROM pg_publication_rel r JOIN pg_publication p ON p.oid = r.prpubid
     WHERE p.pubname = 'supabase_realtime' AND r.prrelid = rel AND r.prattrs IS NOT NULL)
  SELECT coalesce(array_agg(a.attname::text ORDER BY a.attnum), '{}')
    FROM pg_attribute a
   WHERE a.attrelid = rel AND a.attnum > 0 AND NOT a.attisdropped
     AND has_column_privilege(role, rel, a.attnum, 'SELECT')
     AND (NOT EXISTS (SELECT 1 FROM listed) OR EXISTS (SELECT 1 FROM listed WHERE a.attnum = ANY (attnums)))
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

-- The subscriptions of one change that may see it. `claims_list` holds each distinct token's
-- claims once; `subscriptions` is [{"id", "claims" (index into claims_list), "filters"}].
-- Answers {"deliver": [[id, record visible, old record visible], ...],
--          "columns": {role: [readable column, ...]}}.
-- A record is visible to a subscription when it meets the filter and the subscriber could
-- select it now; the columns are those the subscriber's role may select.
CREATE OR REPLACE FUNCTION realtime.apply_rls(change jsonb, claims_list jsonb, subscriptions jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  rel oid;
  alias text;
  record_data jsonb := CASE WHEN jsonb_typeof(change -> 'record') = 'object' THEN change -> 'record' END;
  old_data jsonb := CASE WHEN jsonb_typeof(change -> 'old_record') = 'object' THEN change -> 'old_record' END;
  role_columns jsonb := '{}';
  policies jsonb := '{}';
  eligible jsonb := '[]';
  conds jsonb;
  cond_keys text[];
  new_met boolean[];
  old_met boolean[];
  matched jsonb := '{}';   -- subscription id -> [meets on the record, meets on the old record]
  wants jsonb := '{}';     -- claims index -> [judge the record, judge the old record]
  seen jsonb := '{}';      -- claims index -> [record visible, old record visible]
  deliver jsonb := '[]';
  sub jsonb;
  claims jsonb;
  sub_role name;
  idx text;
  on_new boolean;
  on_old boolean;
  policy text;
  query text;
  vis_new boolean;
  vis_old boolean;
BEGIN
  SELECT c.oid, c.relname INTO rel, alias
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = change ->> 'schema' AND c.relname = change ->> 'table';
  IF rel IS NULL OR NOT realtime.is_published(rel) THEN
    RETURN jsonb_build_object('deliver', '[]'::jsonb, 'columns', '{}'::jsonb);
  END IF;

  -- A subscriber whose role can read nothing of the table drops out before any filter runs,
  -- and so does a filter on a column the role may not read.
  FOR sub IN SELECT value FROM jsonb_array_elements(subscriptions) LOOP
    sub_role := realtime.api_role(claims_list -> ((sub ->> 'claims')::int));
    CONTINUE WHEN sub_role IS NULL;
    IF NOT role_columns ? sub_role THEN
      role_columns := role_columns || jsonb_build_object(sub_role, to_jsonb(realtime.readable_columns(rel, sub_role)));
      policies := policies || jsonb_build_object(sub_role, realtime.read_policy_sql(rel, sub_role));
    END IF;
    CONTINUE WHEN jsonb_array_length(role_columns -> sub_role) = 0 OR policies ->> sub_role IS NULL;
    CONTINUE WHEN EXISTS (SELECT 1 FROM jsonb_array_elements(coalesce(sub -> 'filters', '[]')) f
                           WHERE NOT (role_columns -> sub_role) ? (f ->> 'column'));
    eligible := eligible || jsonb_build_array(sub);
  END LOOP;

  -- Each distinct condition is evaluated once for all subscriptions, on each row of the change.
  SELECT coalesce(jsonb_agg(f ORDER BY f::text), '[]'), coalesce(array_agg(f::text ORDER BY f::text), '{}')
    INTO conds, cond_keys
    FROM (SELECT DISTINCT f FROM jsonb_array_elements(eligible) s,
                                 jsonb_array_elements(coalesce(s -> 'filters', '[]')) f) d;
  IF record_data IS NOT NULL THEN
    new_met := realtime.conditions_met(rel, record_data, conds);
  END IF;
  IF old_data IS NOT NULL THEN
    old_met := realtime.conditions_met(rel, old_data, conds);
  END IF;

  -- Which rows each subscriber needs judged: those its subscriptions' filters let through.
  FOR sub IN SELECT value FROM jsonb_array_elements(eligible) LOOP
    idx := sub ->> 'claims';
    on_new := record_data IS NOT NULL AND coalesce((SELECT bool_and(new_met[array_position(cond_keys, f::text)])
                                                     FROM jsonb_array_elements(coalesce(sub -> 'filters', '[]')) f), true);
    on_old := old_data IS NOT NULL AND coalesce((SELECT bool_and(old_met[array_position(cond_keys, f::text)])
                                                   FROM jsonb_array_elements(coalesce(sub -> 'filters', '[]')) f), true);
    CONTINUE WHEN NOT (on_new OR on_old);
    matched := matched || jsonb_build_object(sub ->> 'id', jsonb_build_array(on_new, on_old));
    wants := jsonb_set(wants, ARRAY[idx], jsonb_build_array(
      coalesce((wants -> idx ->> 0)::boolean, false) OR on_new,
      coalesce((wants -> idx ->> 1)::boolean, false) OR on_old));
  END LOOP;

  -- Each subscriber's rows tested once, as that subscriber: its role and claims, the table's
  -- read policies.
  FOR idx IN SELECT jsonb_object_keys(wants) LOOP
    claims := claims_list -> (idx::int);
    sub_role := realtime.api_role(claims);
    policy := policies ->> sub_role;
    vis_new := false;
    vis_old := false;
    IF policy = 'true' THEN
      vis_new := true;
      vis_old := true;
    ELSE
      query := format('SELECT EXISTS (SELECT 1 FROM jsonb_populate_record(NULL::%s, $1) AS %I WHERE %s)',
                      rel::regclass, alias, policy);
      BEGIN
        PERFORM set_config('request.jwt.claims', claims::text, true);
        PERFORM set_config('role', sub_role, true);
        IF (wants -> idx ->> 0)::boolean THEN
          EXECUTE query INTO vis_new USING record_data;
        END IF;
        IF (wants -> idx ->> 1)::boolean THEN
          EXECUTE query INTO vis_old USING old_data;
        END IF;
        PERFORM set_config('role', 'none', true);
      EXCEPTION WHEN OTHERS THEN
        -- A policy that fails for these claims hides the row from them alone.
        RAISE WARNING 'realtime: row policy of % failed for a subscriber: %', rel::regclass, SQLERRM;
        vis_new := false;
        vis_old := false;
      END;
    END IF;
    seen := seen || jsonb_build_object(idx, jsonb_build_array(coalesce(vis_new, false), coalesce(vis_old, false)));
  END LOOP;

  FOR sub IN SELECT value FROM jsonb_array_elements(eligible) LOOP
    CONTINUE WHEN NOT matched ? (sub ->> 'id');
    idx := sub ->> 'claims';
    on_new := (matched -> (sub ->> 'id') ->> 0)::boolean AND (seen -> idx ->> 0)::boolean;
    on_old := (matched -> (sub ->> 'id') ->> 1)::boolean AND (seen -> idx ->> 1)::boolean;
    IF on_new OR on_old THEN
      deliver := deliver || jsonb_build_array(jsonb_build_array(sub -> 'id', on_new, on_old));
    END IF;
  END LOOP;
  RETURN jsonb_build_object('deliver', deliver, 'columns', role_columns);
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

REVOKE ALL ON FUNCTION realtime.readable_columns(oid, name), realtime.condition_sql(oid, jsonb, integer),
  realtime.conditions_met(oid, jsonb, jsonb), realtime.read_policy_sql(oid, name),
  realtime.apply_rls(jsonb, jsonb, jsonb), realtime.check_subscription(jsonb, text, text, jsonb, jsonb) FROM PUBLIC;
