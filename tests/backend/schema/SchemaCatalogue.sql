-- Everything a database's schema holds, one row an object: (kind, name, definition). Two databases
-- built from the same SQL folder answer the same rows whatever path brought them there.
-- Functions come with their whole text and rights, tables with their columns, constraints,
-- indexes and rights; the migrations' own record (zentu_meta) is left out.
WITH ns AS (
  SELECT oid, nspname FROM pg_namespace
   WHERE nspname NOT LIKE 'pg\_%' AND nspname NOT IN ('information_schema', 'zentu_meta')
), rel AS (
  SELECT c.oid, c.relkind, c.relname, format('%I.%I', ns.nspname, c.relname) AS name, c.relacl,
         c.relrowsecurity, c.relforcerowsecurity, c.reloptions
    FROM pg_class c JOIN ns ON ns.oid = c.relnamespace
)
SELECT kind, name, replace(definition, E'\n', E'\\n') FROM (
  SELECT 'schema' AS kind, n.nspname AS name, coalesce((SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(n.nspacl) AS x), '') AS definition
    FROM pg_namespace n JOIN ns ON ns.oid = n.oid
  UNION ALL
  SELECT 'relation', name, concat_ws(' ', relkind::text, relrowsecurity, relforcerowsecurity, reloptions::text, (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(relacl) AS x))
    FROM rel WHERE relkind IN ('r', 'p', 'v', 'm', 'S', 'f', 'c')
  UNION ALL
  SELECT 'column', r.name || '.' || a.attname,
         concat_ws(' ', a.attnum, format_type(a.atttypid, a.atttypmod), a.attnotnull, a.attidentity, a.attgenerated,
                   pg_get_expr(d.adbin, d.adrelid), (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(a.attacl) AS x))
    FROM rel r JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped
    LEFT JOIN pg_attrdef d ON d.adrelid = r.oid AND d.adnum = a.attnum
   WHERE r.relkind IN ('r', 'p', 'v', 'm', 'f', 'c')
  UNION ALL
  SELECT 'constraint', r.name || '.' || k.conname, pg_get_constraintdef(k.oid) || ' ' || k.convalidated
    FROM pg_constraint k JOIN rel r ON r.oid = k.conrelid
  UNION ALL
  SELECT 'index', r.name, pg_get_indexdef(r.oid) FROM rel r WHERE r.relkind IN ('i', 'I')
  UNION ALL
  SELECT 'view', r.name, pg_get_viewdef(r.oid) FROM rel r WHERE r.relkind IN ('v', 'm')
  UNION ALL
  SELECT 'function', format('%I.%I(%s)', ns.nspname, p.proname, pg_get_function_identity_arguments(p.oid)),
         pg_get_functiondef(p.oid) || E'\nacl ' || coalesce((SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(p.proacl) AS x), 'default')
    FROM pg_proc p JOIN ns ON ns.oid = p.pronamespace
   WHERE p.prokind IN ('f', 'p', 'w') AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e')
  UNION ALL
  SELECT 'aggregate', format('%I.%I(%s)', ns.nspname, p.proname, pg_get_function_identity_arguments(p.oid)), ''
    FROM pg_proc p JOIN ns ON ns.oid = p.pronamespace
   WHERE p.prokind = 'a' AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e')
  UNION ALL
  SELECT 'trigger', r.name || '.' || t.tgname, pg_get_triggerdef(t.oid) || ' ' || t.tgenabled::text
    FROM pg_trigger t JOIN rel r ON r.oid = t.tgrelid WHERE NOT t.tgisinternal
  UNION ALL
  SELECT 'policy', format('%I.%I.%I', schemaname, tablename, policyname),
         concat_ws(' | ', permissive, roles::text, cmd, qual, with_check)
    FROM pg_policies
  UNION ALL
  SELECT 'event trigger', evtname, concat_ws(' ', evtevent, evtfoid::regproc::text, evtenabled::text, evttags::text)
    FROM pg_event_trigger
  UNION ALL
  SELECT 'publication', pubname || '.' || schemaname || '.' || tablename, '' FROM pg_publication_tables
  UNION ALL
  SELECT 'type', format('%I.%I', ns.nspname, t.typname), t.typtype::text
    FROM pg_type t JOIN ns ON ns.oid = t.typnamespace WHERE t.typtype IN ('c', 'd', 'e') AND
         NOT EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = t.typrelid AND c.relkind <> 'c')
  UNION ALL
  SELECT 'default privileges', coalesce(n.nspname, '') || ' ' || d.defaclobjtype::text, (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(d.defaclacl) AS x)
    FROM pg_default_acl d LEFT JOIN pg_namespace n ON n.oid = d.defaclnamespace
) AS everything
ORDER BY kind, name, definition;
