-- Amounts and quantities are finite numbers. PostgreSQL's numeric also holds NaN and the two
-- infinities, which a client can send as texts ("NaN", "Infinity") through a table write or a
-- function parameter; once stored they poison every sum (stock, balances) for good. So every
-- numeric column carries a check, whatever path the value takes. The bound is the largest
-- double: anything beyond it reads back as infinity in the application and in browsers.

CREATE FUNCTION public.is_finite_number(p_value numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  -- NaN compares above every number and abs() of an infinity is infinity: both fail the bound.
  SELECT p_value IS NULL OR abs(p_value) <= 1.7976931348623157e308
$$;

-- Adds the check "<table>_<column>_finite_number" to every numeric column of the table that lacks
-- one (a check of that column alone calling is_finite_number, whatever its name).
-- Tables of later subsystems call it in their own migrations:
--   SELECT public.refuse_non_finite_numbers('public.<table>');
-- Rows stored before the check keep what they hold (a warning says so) rather than stopping
-- the migration; the check still refuses every new value.
CREATE FUNCTION public.refuse_non_finite_numbers(p_table regclass) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  col name;
  check_name text;
  table_name name;
BEGIN
  SELECT c.relname INTO table_name FROM pg_class c WHERE c.oid = p_table;
  FOR col IN
    SELECT a.attname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
     WHERE a.attrelid = p_table AND a.attnum > 0 AND NOT a.attisdropped
       AND (a.atttypid = 'numeric'::regtype OR (t.typtype = 'd' AND t.typbasetype = 'numeric'::regtype))
     ORDER BY a.attnum
  LOOP
    CONTINUE WHEN EXISTS (
      SELECT 1 FROM pg_constraint k
       WHERE k.conrelid = p_table AND k.contype = 'c'
         AND k.conkey = ARRAY[(SELECT a.attnum FROM pg_attribute a WHERE a.attrelid = p_table AND a.attname = col)]
         AND pg_get_constraintdef(k.oid) LIKE '%is_finite_number(%');
    check_name := left(format('%s_%s_finite_number', table_name, col), 63);
    EXECUTE format('ALTER TABLE %s ADD CONSTRAINT %I CHECK (public.is_finite_number(%I)) NOT VALID',
                   p_table, check_name, col);
    BEGIN
      EXECUTE format('ALTER TABLE %s VALIDATE CONSTRAINT %I', p_table, check_name);
    EXCEPTION WHEN check_violation THEN
      RAISE WARNING '%.% holds values that are not finite numbers; they stay until changed', p_table, col;
    END;
  END LOOP;
END
$$;

REVOKE ALL ON FUNCTION public.refuse_non_finite_numbers(regclass) FROM PUBLIC, anon, authenticated, service_role;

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
