-- Numeric columns added after 0071 refuse non-finite values too, without each migration having
-- to remember it: at the end of every CREATE TABLE or ALTER TABLE in the public schema, the
-- table's numeric columns that lack the check get it (public.refuse_non_finite_numbers, which
-- is idempotent). A migration may still write its own, narrower checks; this one only adds
-- the common bound.
--
-- Databases that applied later migrations before this one get the checks from the sweep at the
-- end, so both orders leave the same catalogue.

CREATE FUNCTION public.refuse_non_finite_numbers_after_ddl() RETURNS event_trigger
LANGUAGE plpgsql AS $$
DECLARE
  tbl regclass;
BEGIN
  -- The checks are added by ALTER TABLE, which ends here again: nothing more to do then.
  IF current_setting('zentu.adding_finite_checks', true) = 'on' THEN
    RETURN;
  END IF;
  PERFORM set_config('zentu.adding_finite_checks', 'on', true);
  FOR tbl IN
    SELECT DISTINCT c.oid::regclass
      FROM pg_event_trigger_ddl_commands() AS command
      JOIN pg_class c ON c.oid = command.objid
     WHERE command.classid = 'pg_class'::regclass AND command.schema_name = 'public'
       AND c.relkind IN ('r', 'p') AND NOT c.relispartition
  LOOP
    PERFORM public.refuse_non_finite_numbers(tbl);
  END LOOP;
  PERFORM set_config('zentu.adding_finite_checks', 'off', true);
END
$$;

REVOKE ALL ON FUNCTION public.refuse_non_finite_numbers_after_ddl() FROM PUBLIC, anon, authenticated, service_role;

CREATE EVENT TRIGGER refuse_non_finite_numbers ON ddl_command_end
  WHEN TAG IN ('CREATE TABLE', 'CREATE TABLE AS', 'SELECT INTO', 'ALTER TABLE')
  EXECUTE FUNCTION public.refuse_non_finite_numbers_after_ddl();

DO $$
DECLARE
  tbl regclass;
BEGIN
  FOR tbl IN
    SELECT c.oid::regclass FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p') AND NOT c.relispartition
     ORDER BY c.relname
  LOOP
    PERFORM public.refuse_non_finite_numbers(tbl);
  END LOOP;
END
$$;
